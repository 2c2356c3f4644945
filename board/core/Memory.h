// The controller's 1 MiB of physical memory and the far heap carved from it.
//
// Far pointers are real segment:offset pairs; the physical address is segment x 16 + offset,
// wrapping at 1 MiB. DMA channels address this array by physical address. The far heap hands
// out paragraph-aligned blocks (offset 0) from a fixed region, first fit over a list of free
// ranges (neighbours merge on release), with a settable limit so that out-of-memory paths can
// be tested. It serves both the far allocation and the firmware's malloc family, as the large
// memory model's run-time library does with one heap. What the chip's memory map puts below
// the heap (vectors, BIOS data, the program) is left out: the region is simply not handed out.
#pragma once

#include <array>
#include <cstdint>
#include <map>

namespace board {

class Memory {
public:
    static constexpr uint32_t kSize = 1u << 20;
    // The far heap: physical 0x20000 up to 0xA0000 (512 KiB) at most.
    static constexpr uint32_t kHeapBase = 0x20000;
    static constexpr uint32_t kHeapEnd = 0xA0000;

    Memory() { Reset(); }
    ~Memory();
    Memory(const Memory&) = delete;
    Memory& operator=(const Memory&) = delete;
    void Reset();

    uint8_t* Data() { return bytes_.data(); }
    uint8_t Read8(uint32_t linear) const { return bytes_[linear & (kSize - 1)]; }
    void Write8(uint32_t linear, uint8_t v) { bytes_[linear & (kSize - 1)] = v; }
    uint16_t Read16(uint32_t linear) const {
        return static_cast<uint16_t>(Read8(linear) | (Read8(linear + 1) << 8));
    }
    void Write16(uint32_t linear, uint16_t v) {
        Write8(linear, static_cast<uint8_t>(v));
        Write8(linear + 1, static_cast<uint8_t>(v >> 8));
    }

    // How many bytes the far heap may hand out in all (default: the whole region).
    void SetHeapLimit(uint32_t bytes);
    uint32_t HeapLimit() const { return limit_; }
    uint32_t HeapInUse() const { return inUse_; }
    // The most the far heap has held at once since the reset.
    uint32_t HeapPeak() const { return peak_; }

    // Physical address of a new block, or 0 when it cannot be had.
    uint32_t Allocate(uint32_t bytes);
    // Releases the block that starts at the physical address; false when there is none.
    bool Release(uint32_t linear);
    // The size in bytes (a paragraph multiple) of the block that starts at the physical
    // address; 0 when there is none.
    uint32_t BlockSize(uint32_t linear) const;
    // A block for the firmware's malloc: the bytes past those asked for are poisoned; 0 when it
    // cannot be had.
    uint32_t AllocateMalloc(uint32_t bytes);
    // The bytes asked for of the malloc block that starts at the physical address; 0 when there
    // is none.
    uint32_t MallocBytes(uint32_t linear) const;
    // Poisons and releases a malloc block; false when there is none at the address.
    bool ReleaseMalloc(uint32_t linear);

    // Under AddressSanitizer, marks bytes the host may not touch (the slack after a heap block,
    // a released heap block) or may touch again; without it, nothing.
    void Poison(uint32_t linear, uint32_t length);
    void Unpoison(uint32_t linear, uint32_t length);
    // True when [linear, linear + length) lies inside an allocated block or a data block.
    bool InsideBlock(uint32_t linear, uint32_t length) const;

    // The program's static data lives below the far heap, from kDataBase: a block there is kept
    // until Reset, never released and not counted against the heap limit. 0 when it is full.
    static constexpr uint32_t kDataBase = 0x10000;
    uint32_t AllocateData(uint32_t bytes);

private:
    // Paragraph-aligned on the host as well, so a heap block holds any object the firmware keeps.
    alignas(16) std::array<uint8_t, kSize> bytes_{};
    std::map<uint32_t, uint32_t> blocks_; // start -> size in bytes (paragraph multiple)
    std::map<uint32_t, uint32_t> free_;   // unallocated ranges of the heap region, start -> size
    std::map<uint32_t, uint32_t> malloc_; // the blocks of malloc among them, start -> bytes asked
    std::map<uint32_t, uint32_t> data_;   // static data blocks, start -> size
    // The block the last InsideBlock found (size 0: none); forgotten when a block goes.
    struct Hit {
        uint32_t start = 0, size = 0;
    };
    mutable Hit hit_;
    uint32_t dataEnd_ = kDataBase;
    uint32_t limit_ = kHeapEnd - kHeapBase;
    uint32_t inUse_ = 0;
    uint32_t peak_ = 0;
};

} // namespace board
