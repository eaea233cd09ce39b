/** @file
  Module globals with a built-in value.

  The module executes in place from flash before permanent memory exists, so
  a store to a global may be lost. Every global goes through MODULE_GLOBAL:
  Get() returns the stored or the built-in value, Set() stores through the
  platform, which may drop the write. Constant initialization only: no
  static constructor runs.
**/
#ifndef PLATFORM_SERVICES_MODULE_GLOBAL_H_
#define PLATFORM_SERVICES_MODULE_GLOBAL_H_

#include <Base.h>
#include <Library/PlatformHardwareLib.h>

template <typename T>
class MODULE_GLOBAL {
public:
  constexpr explicit MODULE_GLOBAL (T BuiltIn) : mValue (BuiltIn), mBuiltIn (BuiltIn) {}

  T Get () const { return *static_cast<const volatile T *>(&mValue); }

  /** The value the image was built with. **/
  T BuiltIn () const { return mBuiltIn; }

  /** Store Value; TRUE when the store took (read back equal). **/
  BOOLEAN
  Set (T Value)
  {
    PlatformModuleGlobalWrite (&mValue, &Value, sizeof (T));
    return Get () == Value;
  }

private:
  T          mValue;
  const T    mBuiltIn;
};

/**
  A byte buffer among the module globals, written in place. On
  execute-in-place flash those writes would be lost, so a user first proves
  the module's data writable (a MODULE_GLOBAL store that read back) and
  otherwise uses memory of its own (a HOB).
**/
template <UINTN N>
class MODULE_GLOBAL_BUFFER {
public:
  constexpr MODULE_GLOBAL_BUFFER () : mBytes{} {}

  CHAR8               *Bytes () { return mBytes; }
  static constexpr UINTN Size () { return N; }

private:
  CHAR8    mBytes[N];
};

#endif // PLATFORM_SERVICES_MODULE_GLOBAL_H_
