#include "Memory.h"

namespace board {

void Memory::Reset() {
    bytes_.fill(0);
    blocks_.clear();
    data_.clear();
    dataEnd_ = kDataBase;
    inUse_ = 0;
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
    uint32_t at = kHeapBase;
    for (const auto& [start, length] : blocks_) {
        if (start - at >= size) {
            break;
        }
        at = start + length;
    }
    if (at + size > kHeapEnd) {
        return 0;
    }
    blocks_.emplace(at, size);
    inUse_ += size;
    return at;
}

bool Memory::Release(uint32_t linear) {
    auto it = blocks_.find(linear);
    if (it == blocks_.end()) {
        return false;
    }
    inUse_ -= it->second;
    blocks_.erase(it);
    return true;
}

namespace {

bool Inside(const std::map<uint32_t, uint32_t>& blocks, uint32_t linear, uint32_t length) {
    auto it = blocks.upper_bound(linear);
    if (it == blocks.begin()) {
        return false;
    }
    --it;
    // Without a 32-bit wrap: linear lies at or after the block's start.
    return length <= it->second && linear - it->first <= it->second - length;
}

} // namespace

bool Memory::InsideBlock(uint32_t linear, uint32_t length) const {
    return Inside(blocks_, linear, length) || Inside(data_, linear, length);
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
