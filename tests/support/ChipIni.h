// A chip.ini with which the firmware's platform check accepts the board: the DMA channels left
// to the program and the console on telnet. Write it as CHIP.INI into drive A:'s folder.
#pragma once

inline constexpr char kSuitableChipIni[] = "[SERIAL]\r\nCOM_DMA=DISABLE\r\nEXT_DMA=DISABLE\r\n"
                                           "[STDIO]\r\nSTDIN=TELNET\r\nSTDOUT=TELNET\r\n";
