// The firmware's entry function (its main, renamed when built for the virtual board).
#pragma once

int FirmwareMain(int argc, char* argv[]);
