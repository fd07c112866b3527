/*
 * Gives byte and block access to a chip window that is either real mapped memory or a simulated
 * device. Vpc3Window_map decides which, and a non-null model.ops then steers each access to the
 * model instead of the mapped base. All accesses are first clipped to the window size, so a null
 * or unmapped window needs no separate handling: it has no bytes inside.
 */
#include "adapter/profibus/Vpc3Window.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstring>

namespace {

constexpr std::uint8_t kOutsideValue = 0xFF;

// Bytes of [offset, offset + length) that lie inside the window.
std::size_t inside(const Vpc3Window* me, std::uint32_t offset, std::size_t length) {
    if (me == nullptr || offset >= me->size) {
        return 0;
    }
    // Subtracting from the size avoids the overflow that offset + length could have. In a window
    // of 0x1000 bytes, 4 bytes at 0xFFE are cut to 2.
    return std::min(length, me->size - offset);
}

}  // namespace

int Vpc3Window_map(Vpc3Window* me, int osFd, std::size_t length, off_t offset) {
    *me = Vpc3Window{};
    if (length == 0) {
        return -1;
    }
    SimWindow model{};
    // A negative result is a failure and 1 means the model took the mapping; otherwise the
    // descriptor is mapped with mmap.
    int modelled = simMapWindow(osFd, length, offset, &model);
    if (modelled < 0) {
        return -1;
    }
    if (modelled == 1) {
        me->model = model;
        // The model may offer less than was asked for, and the smaller size bounds all later
        // accesses. A size of 0 counts as unmapped.
        me->size = std::min(length, model.size);
        return me->size != 0 ? 0 : -1;
    }
    void* mapped = mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_SHARED, osFd, offset);
    if (mapped == MAP_FAILED) {
        return -1;
    }
    me->base = static_cast<volatile std::uint8_t*>(mapped);
    me->size = length;
    return 0;
}

int Vpc3Window_unmap(Vpc3Window* me) {
    if (me == nullptr || me->size == 0) {
        return 0;
    }
    int result = 0;
    // A modelled window has no base, so there is nothing to unmap. The structure is cleared even
    // when munmap fails, which makes a second call harmless.
    if (me->base != nullptr) {
        result = munmap(const_cast<std::uint8_t*>(me->base), me->size) == 0 ? 0 : -1;
    }
    *me = Vpc3Window{};
    return result;
}

std::uint8_t Vpc3Window_read(const Vpc3Window* me, std::uint32_t offset) {
    if (inside(me, offset, 1) == 0) {
        return kOutsideValue;
    }
    if (me->model.ops != nullptr) {
        return me->model.ops->read8(me->model.model, offset);
    }
    return me->base[offset];
}

void Vpc3Window_write(Vpc3Window* me, std::uint32_t offset, std::uint8_t value) {
    if (inside(me, offset, 1) == 0) {
        return;
    }
    if (me->model.ops != nullptr) {
        me->model.ops->write8(me->model.model, offset, value);
        return;
    }
    me->base[offset] = value;
}

void Vpc3Window_readBlock(const Vpc3Window* me, std::uint32_t offset, std::uint8_t* data, std::size_t length) {
    std::size_t count = inside(me, offset, length);
    if (count != 0) {
        if (me->model.ops != nullptr) {
            me->model.ops->readBlock(me->model.model, offset, data, count);
        } else {
            for (std::size_t i = 0; i < count; ++i) {
                data[i] = me->base[offset + i];
            }
        }
    }
    // The caller's buffer is always filled to its full length: with 2 of 4 bytes inside the
    // window, the last two become 0xFF.
    std::memset(data + count, kOutsideValue, length - count);
}

void Vpc3Window_writeBlock(Vpc3Window* me, std::uint32_t offset, const std::uint8_t* data, std::size_t length) {
    std::size_t count = inside(me, offset, length);
    if (count == 0) {
        return;
    }
    if (me->model.ops != nullptr) {
        me->model.ops->writeBlock(me->model.model, offset, data, count);
        return;
    }
    for (std::size_t i = 0; i < count; ++i) {
        me->base[offset + i] = data[i];
    }
}

void Vpc3Window_fill(Vpc3Window* me, std::uint32_t offset, std::uint8_t value, std::size_t length) {
    std::size_t count = inside(me, offset, length);
    if (count == 0) {
        return;
    }
    std::uint8_t block[64];
    std::memset(block, value, sizeof block);
    // Works in pieces of up to 64 bytes through the block write, so model and mapped memory share
    // one path; 130 bytes go out as 64, 64 and 2.
    for (std::size_t done = 0; done < count;) {
        std::size_t piece = std::min(sizeof block, count - done);
        Vpc3Window_writeBlock(me, offset + static_cast<std::uint32_t>(done), block, piece);
        done += piece;
    }
}
