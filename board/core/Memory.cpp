#include "Memory.h"

#include <algorithm>
#include <iterator>

// Its poisoning macros do nothing in a build without AddressSanitizer.
#include <sanitizer/asan_interface.h>

namespace board {

Memory::~Memory() {
    // The array may live on a stack that is used again.
    Unpoison(0, kSize);
}

void Memory::Reset() {
    Unpoison(0, kSize);
    bytes_.fill(0);
    blocks_.clear();
    hit_ = {};
    malloc_.clear();
    free_.clear();
    free_.emplace(kHeapBase, kHeapEnd - kHeapBase);
    data_.clear();
    dataEnd_ = kDataBase;
    inUse_ = 0;
    peak_ = 0;
}

void Memory::SetHeapLimit(uint32_t bytes) {
    limit_ = bytes > kHeapEnd - kHeapBase ? kHeapEnd - kHeapBase : bytes;
}

uint32_t Memory::Allocate(uint32_t bytes) {
    if (bytes == 0) {
        bytes = 1;
    }
    uint32_t size = (bytes + 15) & ~15u;
    if (size < bytes || inUse_ + size > limit_) {
        return 0;
    }
    for (auto it = free_.begin(); it != free_.end(); ++it) {
        const auto [at, length] = *it;
        if (length < size) {
            continue;
        }
        free_.erase(it);
        if (length > size) {
            free_.emplace(at + size, length - size);
        }
        blocks_.emplace(at, size);
        inUse_ += size;
        peak_ = std::max(peak_, inUse_);
        Unpoison(at, size);
        return at;
    }
    return 0;
}

bool Memory::Release(uint32_t linear) {
    auto it = blocks_.find(linear);
    if (it == blocks_.end()) {
        return false;
    }
    uint32_t start = it->first, size = it->second;
    inUse_ -= size;
    blocks_.erase(it);
    hit_ = {};
    malloc_.erase(start); // farfree takes a block of malloc as well: one heap
    auto next = free_.lower_bound(start);
    if (next != free_.end() && next->first == start + size) {
        size += next->second;
        next = free_.erase(next);
    }
    if (next != free_.begin()) {
        auto prev = std::prev(next);
        if (prev->first + prev->second == start) {
            prev->second += size;
            return true;
        }
    }
    free_.emplace(start, size);
    return true;
}

uint32_t Memory::AllocateMalloc(uint32_t bytes) {
    if (bytes == 0) {
        bytes = 1; // a block of its own all the same, as malloc(0) gives
    }
    uint32_t linear = Allocate(bytes);
    if (linear != 0) {
        malloc_[linear] = bytes;
        // Past the bytes asked for, the block is the heap's, not the program's.
        Poison(linear + bytes, BlockSize(linear) - bytes);
    }
    return linear;
}

uint32_t Memory::MallocBytes(uint32_t linear) const {
    auto it = malloc_.find(linear);
    return it == malloc_.end() ? 0 : it->second;
}

bool Memory::ReleaseMalloc(uint32_t linear) {
    if (malloc_.count(linear) == 0) {
        return false;
    }
    Poison(linear, BlockSize(linear));
    return Release(linear);
}

uint32_t Memory::BlockSize(uint32_t linear) const {
    auto it = blocks_.find(linear);
    return it == blocks_.end() ? 0 : it->second;
}

void Memory::Poison(uint32_t linear, uint32_t length) {
    ASAN_POISON_MEMORY_REGION(bytes_.data() + linear, length);
}

void Memory::Unpoison(uint32_t linear, uint32_t length) {
    ASAN_UNPOISON_MEMORY_REGION(bytes_.data() + linear, length);
}

bool Memory::InsideBlock(uint32_t linear, uint32_t length) const {
    if (length <= hit_.size && linear - hit_.start <= hit_.size - length) {
        return true; // the block of the last check: DMA walks through one block
    }
    for (const auto* blocks : {&blocks_, &data_}) {
        auto it = blocks->upper_bound(linear);
        if (it != blocks->begin()) {
            --it;
            // Without a 32-bit wrap: linear lies at or after the block's start.
            if (length <= it->second && linear - it->first <= it->second - length) {
                hit_ = Hit{it->first, it->second};
                return true;
            }
        }
    }
    return false;
}

uint32_t Memory::AllocateData(uint32_t bytes) {
    if (bytes == 0) {
        bytes = 1;
    }
    uint32_t size = (bytes + 15) & ~15u;
    if (size < bytes || size > kHeapBase - dataEnd_) {
        return 0;
    }
    uint32_t at = dataEnd_;
    data_.emplace(at, size);
    dataEnd_ += size;
    return at;
}

} // namespace board
