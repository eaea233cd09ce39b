/** @file
  Base types, status codes and helper macros shared by every firmware source.

  Written from the public UEFI and PI specifications. Everything here is
  freestanding: no operating system header, no exceptions, no RTTI.
**/
#ifndef PLATFORM_SERVICES_BASE_H_
#define PLATFORM_SERVICES_BASE_H_

#include <stdarg.h>
#include <stddef.h>
#include <stdint.h>

//
// Fixed-width types.
//
typedef uint8_t   UINT8;
typedef int8_t    INT8;
typedef uint16_t  UINT16;
typedef int16_t   INT16;
typedef uint32_t  UINT32;
typedef int32_t   INT32;
typedef uint64_t  UINT64;
typedef int64_t   INT64;
// Pointer-sized: 4 bytes in the 32-bit image, 8 on a 64-bit host. Structures with a fixed layout
// need the fixed-width types instead.
typedef uintptr_t UINTN;
typedef intptr_t  INTN;
typedef char      CHAR8;
typedef char16_t  CHAR16;
// Conversion to bool turns any nonzero value into TRUE, so a flag test such as Value & BIT8 is not
// cut down to its low byte.
typedef bool      BOOLEAN;
typedef void      VOID;

#define TRUE   true
#define FALSE  false

#define IN
#define OUT
#define OPTIONAL
#define CONST  const
#define STATIC static
#define EFIAPI

#ifndef NULL
#define NULL  nullptr
#endif

#define MAX_UINT8   ((UINT8)0xFF)
#define MAX_UINT16  ((UINT16)0xFFFF)
#define MAX_UINT32  ((UINT32)0xFFFFFFFF)
#define MAX_UINT64  ((UINT64)0xFFFFFFFFFFFFFFFFULL)
#define MAX_UINTN   ((UINTN)~(UINTN)0)
// 0x80000000 where UINTN has 4 bytes, 0x8000000000000000 where it has 8.
#define MAX_BIT     ((UINTN)1 << (sizeof (UINTN) * 8 - 1))

// The BITn masks are 32-bit unsigned. Widen one to UINT64 before inverting it for a 64-bit value:
// ~BIT0 is 0xFFFFFFFE, which would also clear the upper 32 bits.
#define BIT0   0x00000001u
#define BIT1   0x00000002u
#define BIT2   0x00000004u
#define BIT3   0x00000008u
#define BIT4   0x00000010u
#define BIT5   0x00000020u
#define BIT6   0x00000040u
#define BIT7   0x00000080u
#define BIT8   0x00000100u
#define BIT9   0x00000200u
#define BIT10  0x00000400u
#define BIT11  0x00000800u
#define BIT12  0x00001000u
#define BIT13  0x00002000u
#define BIT14  0x00004000u
#define BIT15  0x00008000u
#define BIT16  0x00010000u
#define BIT17  0x00020000u
#define BIT18  0x00040000u
#define BIT19  0x00080000u
#define BIT20  0x00100000u
#define BIT21  0x00200000u
#define BIT22  0x00400000u
#define BIT23  0x00800000u
#define BIT24  0x01000000u
#define BIT25  0x02000000u
#define BIT26  0x04000000u
#define BIT27  0x08000000u
#define BIT28  0x10000000u
#define BIT29  0x20000000u
#define BIT30  0x40000000u
#define BIT31  0x80000000u

// Works on true arrays only; for a pointer, sizeof gives the pointer's own size and the count is
// meaningless.
#define ARRAY_SIZE(Array)  (sizeof (Array) / sizeof ((Array)[0]))
// Rounds up; Alignment must be a power of two. For 0x1003 and 0x10 the masked difference is 0xD,
// giving 0x1010, while an aligned value gains 0. Both arguments are evaluated twice, so they must
// have no side effects.
#define ALIGN_VALUE(Value, Alignment)  ((Value) + (((Alignment) - (Value)) & ((Alignment) - 1)))
// The first character lands in the lowest byte: 'A', 'B' gives 0x4241, which a little-endian
// processor stores in reading order.
#define SIGNATURE_16(A, B)        ((A) | ((B) << 8))
#define SIGNATURE_32(A, B, C, D)  (SIGNATURE_16 (A, B) | (SIGNATURE_16 (C, D) << 16))

typedef va_list VA_LIST;
#define VA_START(Marker, Parameter)  va_start (Marker, Parameter)
// Arguments narrower than int arrive promoted, so UINT8, UINT16, CHAR8 and BOOLEAN values must be
// fetched as int.
#define VA_ARG(Marker, TYPE)         va_arg (Marker, TYPE)
#define VA_END(Marker)               va_end (Marker)
// The copy needs its own VA_END.
#define VA_COPY(Dest, Start)         va_copy (Dest, Start)

//
// Status codes. Errors have the top bit of the native width set; the low bits
// carry the code number, so a 32-bit view of a status reads as 0x800000xx on
// every build.
//
typedef UINTN RETURN_STATUS;
typedef RETURN_STATUS EFI_STATUS;

// Code 9 becomes 0x80000009 on a 32-bit build and 0x8000000000000009 on a 64-bit one, so a status
// must not be stored in a UINT32 and then tested with EFI_ERROR.
#define ENCODE_ERROR(StatusCode)    ((RETURN_STATUS)(MAX_BIT | (StatusCode)))
// The top bit stays clear, so EFI_ERROR is false for a warning although it differs from
// EFI_SUCCESS.
#define ENCODE_WARNING(StatusCode)  ((RETURN_STATUS)(StatusCode))
// The unsigned comparison with MAX_BIT is true exactly when the top bit is set.
#define RETURN_ERROR(StatusCode)    (((RETURN_STATUS)(StatusCode)) >= MAX_BIT)
#define EFI_ERROR(StatusCode)       RETURN_ERROR (StatusCode)

#define RETURN_SUCCESS               ((RETURN_STATUS)0)
#define RETURN_LOAD_ERROR            ENCODE_ERROR (1)
#define RETURN_INVALID_PARAMETER     ENCODE_ERROR (2)
#define RETURN_UNSUPPORTED           ENCODE_ERROR (3)
#define RETURN_BAD_BUFFER_SIZE       ENCODE_ERROR (4)
#define RETURN_BUFFER_TOO_SMALL      ENCODE_ERROR (5)
#define RETURN_NOT_READY             ENCODE_ERROR (6)
#define RETURN_DEVICE_ERROR          ENCODE_ERROR (7)
#define RETURN_WRITE_PROTECTED       ENCODE_ERROR (8)
#define RETURN_OUT_OF_RESOURCES      ENCODE_ERROR (9)
#define RETURN_VOLUME_CORRUPTED      ENCODE_ERROR (10)
#define RETURN_VOLUME_FULL           ENCODE_ERROR (11)
#define RETURN_NO_MEDIA              ENCODE_ERROR (12)
#define RETURN_MEDIA_CHANGED         ENCODE_ERROR (13)
#define RETURN_NOT_FOUND             ENCODE_ERROR (14)
#define RETURN_ACCESS_DENIED         ENCODE_ERROR (15)
#define RETURN_NO_RESPONSE           ENCODE_ERROR (16)
#define RETURN_NO_MAPPING            ENCODE_ERROR (17)
#define RETURN_TIMEOUT               ENCODE_ERROR (18)
#define RETURN_NOT_STARTED           ENCODE_ERROR (19)
#define RETURN_ALREADY_STARTED       ENCODE_ERROR (20)
#define RETURN_ABORTED               ENCODE_ERROR (21)
#define RETURN_ICMP_ERROR            ENCODE_ERROR (22)
#define RETURN_TFTP_ERROR            ENCODE_ERROR (23)
#define RETURN_PROTOCOL_ERROR        ENCODE_ERROR (24)
#define RETURN_INCOMPATIBLE_VERSION  ENCODE_ERROR (25)
#define RETURN_SECURITY_VIOLATION    ENCODE_ERROR (26)
#define RETURN_CRC_ERROR             ENCODE_ERROR (27)
#define RETURN_END_OF_MEDIA          ENCODE_ERROR (28)
// The numbering jumps from 28 to 31 here, so a code cannot be derived from its place in the list.
#define RETURN_END_OF_FILE           ENCODE_ERROR (31)
#define RETURN_INVALID_LANGUAGE      ENCODE_ERROR (32)
#define RETURN_COMPROMISED_DATA      ENCODE_ERROR (33)

// Same values under the EFI names. Some codes, such as RETURN_NO_MEDIA and RETURN_CRC_ERROR's
// neighbour RETURN_END_OF_MEDIA, have only the RETURN name.
#define EFI_SUCCESS               RETURN_SUCCESS
#define EFI_LOAD_ERROR            RETURN_LOAD_ERROR
#define EFI_INVALID_PARAMETER     RETURN_INVALID_PARAMETER
#define EFI_UNSUPPORTED           RETURN_UNSUPPORTED
#define EFI_BAD_BUFFER_SIZE       RETURN_BAD_BUFFER_SIZE
#define EFI_BUFFER_TOO_SMALL      RETURN_BUFFER_TOO_SMALL
#define EFI_NOT_READY             RETURN_NOT_READY
#define EFI_DEVICE_ERROR          RETURN_DEVICE_ERROR
#define EFI_WRITE_PROTECTED       RETURN_WRITE_PROTECTED
#define EFI_OUT_OF_RESOURCES      RETURN_OUT_OF_RESOURCES
#define EFI_VOLUME_CORRUPTED      RETURN_VOLUME_CORRUPTED
#define EFI_VOLUME_FULL           RETURN_VOLUME_FULL
#define EFI_NOT_FOUND             RETURN_NOT_FOUND
#define EFI_ACCESS_DENIED         RETURN_ACCESS_DENIED
#define EFI_NO_RESPONSE           RETURN_NO_RESPONSE
#define EFI_TIMEOUT               RETURN_TIMEOUT
#define EFI_NOT_STARTED           RETURN_NOT_STARTED
#define EFI_ALREADY_STARTED       RETURN_ALREADY_STARTED
#define EFI_ABORTED               RETURN_ABORTED
#define EFI_INCOMPATIBLE_VERSION  RETURN_INCOMPATIBLE_VERSION
#define EFI_SECURITY_VIOLATION    RETURN_SECURITY_VIOLATION
#define EFI_CRC_ERROR             RETURN_CRC_ERROR

//
// PI: a service that is not there yet (status code handler not installed).
// It is an error code from the OEM range: bit 29 set beside the error bit.
//
#define EFI_NOT_AVAILABLE_YET  ((EFI_STATUS)(MAX_BIT | ((UINTN)1 << (sizeof (UINTN) * 8 - 3)) | 2))

/**
  The 32-bit view of a status, as the 32-bit firmware and its logs show it:
  the error bit moved to bit 31 and the OEM bit to bit 29.
**/
constexpr UINT32
StatusTo32 (
  IN RETURN_STATUS  Status
  )
{
  // On a 64-bit build, bits 63 and 61 move to 31 and 29, and bits 0 to 28 stay. 0x8000000000000009
  // gives 0x80000009, and EFI_NOT_AVAILABLE_YET, 0xA000000000000002, gives 0xA0000002. Other bits
  // are dropped.
  return (UINT32)((Status & MAX_BIT) != 0 ? 0x80000000u : 0) |
         (UINT32)((Status & ((UINTN)1 << (sizeof (UINTN) * 8 - 3))) != 0 ? 0x20000000u : 0) |
         (UINT32)(Status & 0x1FFFFFFFu);
}

//
// GUID.
//
typedef struct {
  // Data1 to Data3 are stored in processor byte order and Data4 byte by byte, so on x86 a Data1 of
  // 0x0badf00d begins with the byte 0x0d in memory.
  UINT32    Data1;
  UINT16    Data2;
  UINT16    Data3;
  UINT8     Data4[8];
} EFI_GUID;

typedef EFI_GUID GUID;

// 4 + 2 + 2 + 8 bytes leave no padding, so two GUIDs can be compared with memcmp over the whole
// structure.
static_assert (sizeof (EFI_GUID) == 16, "EFI_GUID is 16 bytes");

// Both handle types are plain VOID pointers, so the compiler does not notice when one is passed
// for the other.
typedef VOID  *EFI_PEI_FILE_HANDLE;
typedef VOID  *EFI_PEI_FV_HANDLE;
// Stays 64 bits wide on a 32-bit build, where turning it into a pointer drops the upper half.
typedef UINT64 EFI_PHYSICAL_ADDRESS;

#endif // PLATFORM_SERVICES_BASE_H_
