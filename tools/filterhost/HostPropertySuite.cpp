// The property suite: simple values only, keyed by property and index; the
// signature is recorded but not checked, since plug-ins pass the record's hostSig.
#include <new>

#include "tools/filterhost/FilterHost.h"

namespace vexo::filterhost {

// With no active host both callbacks answer errPlugInPropertyUndefined. A bad_alloc is noted and
// answered with memFullErr, so that it never reaches the plug-in.
OSErr FilterHost::GetPropertyCallback(OSType signature, OSType key, int32_t index,
                                      intptr_t* simpleProperty, Handle* complexProperty) {
    FilterHost* host = active_;
    try {
        return host ? host->AnswerProperty(signature, key, index, simpleProperty, complexProperty)
                    : errPlugInPropertyUndefined;
    } catch (const std::bad_alloc&) {
        NoteRefusedForWantOfMemory(host);
        return memFullErr;
    }
}

OSErr FilterHost::SetPropertyCallback(OSType signature, OSType key, int32_t index,
                                      intptr_t simpleProperty, Handle complexProperty) {
    FilterHost* host = active_;
    try {
        return host ? host->StoreProperty(signature, key, index, simpleProperty, complexProperty)
                    : errPlugInPropertyUndefined;
    } catch (const std::bad_alloc&) {
        NoteRefusedForWantOfMemory(host);
        return memFullErr;
    }
}

// This seeds a value from the host's side. It overwrites any earlier value, is not logged, and
// does not count toward failPropertyAt.
void FilterHost::SetProperty(OSType key, int32_t index, intptr_t value) {
    properties_[{key, index}] = value;
}

std::optional<intptr_t> FilterHost::Property(OSType key, int32_t index) const {
    const auto found = properties_.find({key, index});
    if (found == properties_.end()) {
        return std::nullopt;
    }
    return found->second;
}

// Gets and sets share one counter. With failPropertyAt at 3, a get, then a set, then a third call
// of either kind fails. The fault is checked before the null-pointer check and the lookup, so the
// injected call answers failureCode whatever it passed.
OSErr FilterHost::AnswerProperty(OSType signature, OSType key, int32_t index,
                                 intptr_t* simpleProperty, Handle* complexProperty) {
    PropertyCall call;
    call.sequence = NextSequence();
    call.op = PropertyOp::Get;
    call.signature = signature;
    call.key = key;
    call.index = index;
    const auto found = properties_.find({key, index});
    if (++counts_.propertyCalls == faults_.failPropertyAt) {
        call.injected = true;
        call.result = faults_.failureCode;
    } else if (!simpleProperty && !complexProperty) {
        Misuse("getPropertyProc without a place for the value");
        call.result = paramErr;
    } else if (found == properties_.end()) {
        call.result = errPlugInPropertyUndefined;
    } else {
        call.simpleValue = found->second;
        if (simpleProperty) {
            *simpleProperty = found->second;
        }
        // Only simple values are stored, so a complex answer is always null.
        if (complexProperty) {
            *complexProperty = nullptr;
        }
    }
    propertyCalls_.push_back(call);
    return call.result;
}

// Any key and index are stored, overwriting an earlier value. The complex handle is logged but not
// kept, so a later get answers only the simple value.
OSErr FilterHost::StoreProperty(OSType signature, OSType key, int32_t index,
                                intptr_t simpleProperty, Handle complexProperty) {
    PropertyCall call;
    call.sequence = NextSequence();
    call.op = PropertyOp::Set;
    call.signature = signature;
    call.key = key;
    call.index = index;
    call.simpleValue = simpleProperty;
    call.complexValue = complexProperty;
    if (++counts_.propertyCalls == faults_.failPropertyAt) {
        call.injected = true;
        call.result = faults_.failureCode;
    } else {
        properties_[{key, index}] = simpleProperty;
    }
    propertyCalls_.push_back(call);
    return call.result;
}

}  // namespace vexo::filterhost
