// The buffer suite. Buffer ids are serial numbers, never addresses, so that a
// plug-in passing a stale or made-up id is caught instead of followed.
#include <algorithm>
#include <new>
#include <string>

#include "tools/filterhost/FilterHost.h"

namespace vexo::filterhost {
namespace {

// Buffer ids reach the plug-in as opaque pointer-sized values. Converting one back gives the
// serial number that keys buffers_, so a lookup never dereferences anything the plug-in passes.
uintptr_t IdNumber(BufferID id) {
    return reinterpret_cast<uintptr_t>(id);
}

}  // namespace

// active_ is read once per callback. With no host, allocation reports memFullErr. A std::bad_alloc
// thrown while the host logs or stores a buffer becomes memFullErr and is noted, so no C++
// exception crosses into the plug-in.
OSErr FilterHost::AllocateBufferCallback(int32_t size, BufferID* bufferID) {
    FilterHost* host = active_;
    try {
        return host ? host->AllocateBuffer(size, bufferID) : OSErr{memFullErr};
    } catch (const std::bad_alloc&) {
        NoteRefusedForWantOfMemory(host);
        return memFullErr;
    }
}

Ptr FilterHost::LockBufferCallback(BufferID bufferID, Boolean moveHigh) {
    FilterHost* host = active_;
    try {
        return host ? host->LockBuffer(bufferID, moveHigh) : nullptr;
    } catch (const std::bad_alloc&) {
        NoteRefusedForWantOfMemory(host);
        return nullptr;
    }
}

// unlockProc and freeProc return nothing, so a bad_alloc here is swallowed without noting a
// refusal: the plug-in never sees a failure.
void FilterHost::UnlockBufferCallback(BufferID bufferID) {
    FilterHost* host = active_;
    try {
        if (host) {
            host->UnlockBuffer(bufferID);
        }
    } catch (const std::bad_alloc&) {
    }
}

void FilterHost::FreeBufferCallback(BufferID bufferID) {
    FilterHost* host = active_;
    try {
        if (host) {
            host->FreeBuffer(bufferID);
        }
    } catch (const std::bad_alloc&) {
    }
}

int32_t FilterHost::BufferSpaceCallback() {
    FilterHost* host = active_;
    try {
        return host ? host->BufferSpace() : 0;
    } catch (const std::bad_alloc&) {
        NoteRefusedForWantOfMemory(host);
        return 0;
    }
}

// Free space is bufferSpace_ minus the sizes of all live buffers, never below zero. For example,
// space 1000 with live buffers of 300 and 800 gives 0, not -100. The sum is kept in int64_t so
// that many large buffers cannot overflow it.
int32_t FilterHost::FreeBufferSpace() const {
    int64_t used = 0;
    for (const auto& [id, buffer] : buffers_) {
        used += buffer.size;
    }
    return static_cast<int32_t>(std::max<int64_t>(bufferSpace_ - used, 0));
}

int32_t FilterHost::BufferSpace() {
    BufferCall call;
    call.sequence = NextSequence();
    call.op = BufferOp::Space;
    call.size = FreeBufferSpace();
    call.succeeded = true;
    bufferCalls_.push_back(call);
    return call.size;
}

// The fault counter rises on every call, even ones that fail for other reasons. So
// failAllocationAt = 2 fails the second call whatever its arguments. After that come the null
// out-pointer, negative size and free space checks. Every attempt is logged with its outcome.
OSErr FilterHost::AllocateBuffer(int32_t size, BufferID* bufferID) {
    BufferCall call;
    call.sequence = NextSequence();
    call.op = BufferOp::Allocate;
    call.size = size;
    OSErr result = noErr;
    if (++counts_.allocations == faults_.failAllocationAt) {
        call.injected = true;
        result = faults_.failureCode;
    } else if (!bufferID) {
        Misuse("allocateProc without a place for the buffer id");
        result = paramErr;
    } else if (size < 0) {
        result = paramErr;
    } else if (size > FreeBufferSpace()) {
        result = memFullErr;
    } else {
        // Ids start at 1 and are never reused, so a freed id stays unknown and is reported as a
        // misuse instead of reaching a newer buffer.
        const uintptr_t id = nextBufferId_++;
        // A zero-size buffer still has an address to lock.
        HostBuffer& buffer = buffers_[id];
        buffer.bytes.assign(static_cast<size_t>(size > 0 ? size : 1), kUnsetByte);
        // The recorded size stays 0 for a zero-size buffer, so its one byte does not count against
        // FreeBufferSpace.
        buffer.size = size;
        *bufferID = reinterpret_cast<BufferID>(id);
        call.id = id;
        call.succeeded = true;
    }
    bufferCalls_.push_back(call);
    return result;
}

Ptr FilterHost::LockBuffer(BufferID bufferID, Boolean moveHigh) {
    BufferCall call;
    call.sequence = NextSequence();
    call.op = BufferOp::Lock;
    call.id = IdNumber(bufferID);
    call.moveHigh = moveHigh != 0;
    Ptr address = nullptr;
    const auto found = buffers_.find(call.id);
    // The lookup happens first, but an injected fault wins: it returns null even for a known
    // buffer and leaves lockCount unchanged.
    if (++counts_.bufferLocks == faults_.failBufferLockAt) {
        call.injected = true;
    } else if (found == buffers_.end()) {
        Misuse("lockProc on unknown buffer " + std::to_string(call.id));
    } else {
        // Locks nest: each lock adds one, and each unlock below takes one away.
        ++found->second.lockCount;
        // The vector is never resized after allocation, so this address stays the same across
        // locks until the buffer is freed.
        address = reinterpret_cast<Ptr>(found->second.bytes.data());
        call.succeeded = true;
    }
    bufferCalls_.push_back(call);
    return address;
}

void FilterHost::UnlockBuffer(BufferID bufferID) {
    BufferCall call;
    call.sequence = NextSequence();
    call.op = BufferOp::Unlock;
    call.id = IdNumber(bufferID);
    const auto found = buffers_.find(call.id);
    if (found == buffers_.end()) {
        Misuse("unlockProc on unknown buffer " + std::to_string(call.id));
    } else {
        // Unlocking an unlocked buffer changes nothing, as with any host.
        if (found->second.lockCount > 0) {
            --found->second.lockCount;
        }
        call.succeeded = true;
    }
    bufferCalls_.push_back(call);
}

void FilterHost::FreeBuffer(BufferID bufferID) {
    BufferCall call;
    call.sequence = NextSequence();
    call.op = BufferOp::Free;
    call.id = IdNumber(bufferID);
    const auto found = buffers_.find(call.id);
    if (found == buffers_.end()) {
        Misuse("freeProc on unknown buffer " + std::to_string(call.id));
    } else {
        // Freeing ignores lockCount, so a locked buffer is freed too. The logged size shows how
        // many bytes were released.
        call.size = found->second.size;
        buffers_.erase(found);
        call.succeeded = true;
    }
    bufferCalls_.push_back(call);
}

// std::map orders the ids, so live buffers come back in allocation order. Buffer cannot miss here
// because each id comes from the map itself.
std::vector<BufferState> FilterHost::LiveBuffers() const {
    std::vector<BufferState> live;
    for (const auto& [id, buffer] : buffers_) {
        live.push_back(*Buffer(reinterpret_cast<BufferID>(id)));
    }
    return live;
}

std::optional<BufferState> FilterHost::Buffer(BufferID bufferID) const {
    const auto found = buffers_.find(IdNumber(bufferID));
    if (found == buffers_.end()) {
        return std::nullopt;
    }
    return BufferState{found->first, found->second.size, found->second.lockCount};
}

}  // namespace vexo::filterhost
