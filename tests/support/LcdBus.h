// The LCD module at register level, for tests that talk to its two SED1520 controllers without
// the firmware's driver: their ports, the bus set-up the driver makes, and switching both on.
#pragma once

#include "ServiceCalls.h"

#include "board/Board.h"
#include "board/devices/Sed1520.h"

#include <cstdint>
#include <initializer_list>

// The controllers' ports: the right half on chip select 5, the left on 6.
inline constexpr uint16_t kLeftCommand = 0x600, kLeftData = 0x602;
inline constexpr uint16_t kRightCommand = 0x500, kRightData = 0x502;

// Hardware-API services (interrupt 0xA2) and their arguments as the LCD driver uses them.
inline constexpr uint8_t kApiBus = 0x80, kApiPinMode = 0x82, kApiChipSelect = 0x83;
inline constexpr uint8_t kBusOn = 1;
inline constexpr uint16_t kDataLines = 0x00FF, kChipSelect5 = 1u << 5, kChipSelect6 = 1u << 6;

// The external data bus and chip selects 5 and 6, as the driver switches them on.
inline void EnableLcdBus(board::Board& b) {
    CallWith(b, 0xA2, kApiBus, kBusOn, kDataLines);
    CallWith(b, 0xA2, kApiChipSelect, 0, kChipSelect5);
    CallWith(b, 0xA2, kApiChipSelect, 0, kChipSelect6);
}

// Command bytes to one controller.
inline void LcdCommands(board::Board& b, uint16_t port, std::initializer_list<uint8_t> bytes) {
    for (uint8_t byte : bytes) {
        b.OutByte(port, byte);
    }
}

// Both controllers reset, static drive off and the display on.
inline void SwitchOnLcd(board::Board& b) {
    using board::Sed1520;
    for (uint16_t port : {kLeftCommand, kRightCommand}) {
        LcdCommands(b, port, {Sed1520::kReset, Sed1520::kStaticDriveOff, Sed1520::kDisplayOn});
    }
}
