/** @file
  Memory copy, set, compare and GUID helpers.
**/
#ifndef PLATFORM_SERVICES_BASE_MEMORY_LIB_H_
#define PLATFORM_SERVICES_BASE_MEMORY_LIB_H_

#include <Base.h>

// SetMem below takes Length before Value, the reverse of the C memset order. Both are integers, so
// swapped arguments can still compile: filling 16 bytes with 0xFF is SetMem (Buffer, 16, 0xFF).
VOID     *EFIAPI CopyMem (OUT VOID *DestinationBuffer, IN CONST VOID *SourceBuffer, IN UINTN Length);
VOID     *EFIAPI SetMem (OUT VOID *Buffer, IN UINTN Length, IN UINT8 Value);
VOID     *EFIAPI ZeroMem (OUT VOID *Buffer, IN UINTN Length);
INTN      EFIAPI CompareMem (IN CONST VOID *DestinationBuffer, IN CONST VOID *SourceBuffer, IN UINTN Length);
GUID     *EFIAPI CopyGuid (OUT GUID *DestinationGuid, IN CONST GUID *SourceGuid);
BOOLEAN   EFIAPI CompareGuid (IN CONST GUID *Guid1, IN CONST GUID *Guid2);

#endif // PLATFORM_SERVICES_BASE_MEMORY_LIB_H_
