#pragma once
// Run-time loading of the audio stack's shared libraries, so that a process
// that never plays pays nothing for them at start.

#include <dlfcn.h>

// Looks one function up in a loaded library (or in the libraries it depends
// on); false when the library lacks it.
template <typename Function> bool SharedLibrary_Resolve(void* handle, const char* name, Function*& function)
{
    void* address = dlsym(handle, name);
    function = reinterpret_cast<Function*>(address);
    return address != nullptr;
}
