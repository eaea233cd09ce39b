/** @file
  Memory copy, set, compare and GUID helpers.

  Byte loops only: these run before permanent memory exists and must not
  depend on any runtime. CopyMem copies backwards when the destination
  starts inside the source, so overlapping moves keep the source bytes.
**/
#include <Library/BaseMemoryLib.h>

/**
  Copy Length bytes from SourceBuffer to DestinationBuffer. The buffers may
  overlap.

  @param[out] DestinationBuffer  Where the bytes go.
  @param[in]  SourceBuffer       Where the bytes come from.
  @param[in]  Length             Number of bytes.

  @return DestinationBuffer.
**/
VOID *
EFIAPI
CopyMem (
  OUT VOID       *DestinationBuffer,
  IN  CONST VOID *SourceBuffer,
  IN  UINTN      Length
  )
{
  volatile UINT8  *Destination;
  CONST UINT8     *Source;

  if ((Length == 0) || (DestinationBuffer == SourceBuffer)) {
    return DestinationBuffer;
  }

  Destination = static_cast<volatile UINT8 *>(DestinationBuffer);
  Source      = static_cast<CONST UINT8 *>(SourceBuffer);

  if (((UINTN)Destination > (UINTN)Source) && ((UINTN)Destination - (UINTN)Source < Length)) {
    //
    // Destination starts inside the source: copy from the end so that no
    // source byte is overwritten before it is read.
    //
    while (Length > 0) {
      Length--;
      Destination[Length] = Source[Length];
    }
  } else {
    for (UINTN Index = 0; Index < Length; Index++) {
      Destination[Index] = Source[Index];
    }
  }

  return DestinationBuffer;
}

/**
  Fill Length bytes of Buffer with Value.

  @param[out] Buffer  Bytes to fill.
  @param[in]  Length  Number of bytes.
  @param[in]  Value   Fill byte.

  @return Buffer.
**/
VOID *
EFIAPI
SetMem (
  OUT VOID   *Buffer,
  IN  UINTN  Length,
  IN  UINT8  Value
  )
{
  volatile UINT8  *Bytes;

  Bytes = static_cast<volatile UINT8 *>(Buffer);
  for (UINTN Index = 0; Index < Length; Index++) {
    Bytes[Index] = Value;
  }

  return Buffer;
}

/**
  Clear Length bytes of Buffer.

  @param[out] Buffer  Bytes to clear.
  @param[in]  Length  Number of bytes.

  @return Buffer.
**/
VOID *
EFIAPI
ZeroMem (
  OUT VOID   *Buffer,
  IN  UINTN  Length
  )
{
  return SetMem (Buffer, Length, 0);
}

/**
  Compare two buffers byte by byte.

  @param[in] DestinationBuffer  First buffer.
  @param[in] SourceBuffer       Second buffer.
  @param[in] Length             Number of bytes.

  @retval 0      The buffers are equal.
  @return The difference of the first differing bytes (first minus second),
          as unsigned byte values.
**/
INTN
EFIAPI
CompareMem (
  IN CONST VOID  *DestinationBuffer,
  IN CONST VOID  *SourceBuffer,
  IN UINTN       Length
  )
{
  CONST UINT8  *First;
  CONST UINT8  *Second;

  if ((Length == 0) || (DestinationBuffer == SourceBuffer)) {
    return 0;
  }

  First  = static_cast<CONST UINT8 *>(DestinationBuffer);
  Second = static_cast<CONST UINT8 *>(SourceBuffer);
  for (UINTN Index = 0; Index < Length; Index++) {
    if (First[Index] != Second[Index]) {
      return (INTN)First[Index] - (INTN)Second[Index];
    }
  }

  return 0;
}

/**
  Copy a GUID.

  @param[out] DestinationGuid  Where the GUID goes.
  @param[in]  SourceGuid       The GUID to copy.

  @return DestinationGuid.
**/
GUID *
EFIAPI
CopyGuid (
  OUT GUID       *DestinationGuid,
  IN  CONST GUID *SourceGuid
  )
{
  CopyMem (DestinationGuid, SourceGuid, sizeof (GUID));
  return DestinationGuid;
}

/**
  Compare two GUIDs.

  @param[in] Guid1  First GUID.
  @param[in] Guid2  Second GUID.

  @retval TRUE   All 16 bytes are equal.
  @retval FALSE  They differ.
**/
BOOLEAN
EFIAPI
CompareGuid (
  IN CONST GUID  *Guid1,
  IN CONST GUID  *Guid2
  )
{
  return CompareMem (Guid1, Guid2, sizeof (GUID)) == 0;
}
