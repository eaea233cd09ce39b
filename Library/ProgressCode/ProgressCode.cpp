/** @file
  Progress codes: reported through the PEI status code service; while no
  status code handler is installed, mapped to the board's checkpoint port
  (E8h, 32-bit) and post-code port (CB0h) through two built-in tables.
**/
#include "ProgressCode.h"

#include <Library/DebugLevel/DebugLevel.h>
#include <Library/IoLib.h>
#include <Library/ModuleGlobal.h>
#include <Library/PeiServicesLib.h>

namespace {

/** Caller id of the progress codes of this module. **/
constexpr EFI_GUID gPlatformInfoStatusCodeCallerId =
  { 0x34cc6167, 0x7ae7, 0x403e, { 0x8a, 0xb2, 0x23, 0x83, 0x7f, 0x39, 0x8a, 0x30 } };

constexpr UINT32 PROGRESS_CODE_INSTANCE = 0;
constexpr UINT16 CHECKPOINT_PORT        = 0xE8;
constexpr UINT16 BOARD_POST_CODE_PORT   = 0xCB0;

/**
  A checkpoint code: four ASCII characters, the first in the most
  significant byte. Most codes are a three-letter tag and a marker:
  '.' a point reached, '>' entry, '<' exit.
**/
constexpr UINT32
CHECKPOINT (
  IN CHAR8  A,
  IN CHAR8  B,
  IN CHAR8  C,
  IN CHAR8  D
  )
{
  return ((UINT32)(UINT8)A << 24) | ((UINT32)(UINT8)B << 16) | ((UINT32)(UINT8)C << 8) | (UINT32)(UINT8)D;
}

typedef struct {
  UINT32    Code;
  UINT32    Value;
} CHECKPOINT_ROW;

static_assert (sizeof (CHECKPOINT_ROW) == 8, "checkpoint rows are 8 bytes");

//
// Checkpoint table. The values are PI status code values:
//   software phases (class 03h): tag '.' = init, '>' = init begin (..02h),
//   '<' = init end (..03h), of the phase's subclass (SEC 01h, PEI core 02h,
//   PEI modules 03h, DXE core 04h, DXE boot drivers and BDS 05h, SMM 07h);
//   computing units (class 00h): '>' = init begin (..00h), '<' = init end
//   (..01h), '.' = the unit's own first step (host processor 01h, memory
//   05h, chipset 06h). The chipset's init end (00060001h) is this module's
//   own progress code and is deliberately not a checkpoint;
//   I/O buses (class 02h): PCI 01h and SMBus 0Bh (the FRU path) init and
//   enable;
//   four-letter words: "boot" ready to boot, "exit" exit boot services,
//   "wake" S3 wake, from the boot-driver and PEI-module operation codes.
//
constexpr CHECKPOINT_ROW mCheckpointTable[] = {
  { CHECKPOINT ('p', 'e', 'i', '.'), 0x03020000 },
  { CHECKPOINT ('p', 'e', 'i', '>'), 0x03020002 },
  { CHECKPOINT ('p', 'e', 'i', '<'), 0x03020003 },
  { CHECKPOINT ('s', 'e', 'c', '.'), 0x03010000 },
  { CHECKPOINT ('s', 'e', 'c', '>'), 0x03010002 },
  { CHECKPOINT ('s', 'e', 'c', '<'), 0x03010003 },
  { CHECKPOINT ('p', 'i', 'm', '.'), 0x03030000 },
  { CHECKPOINT ('p', 'i', 'm', '>'), 0x03030002 },
  { CHECKPOINT ('p', 'i', 'm', '<'), 0x03030003 },
  { CHECKPOINT ('d', 'x', 'e', '.'), 0x03040000 },
  { CHECKPOINT ('d', 'x', 'e', '>'), 0x03040002 },
  { CHECKPOINT ('d', 'x', 'e', '<'), 0x03040003 },
  { CHECKPOINT ('b', 'd', 's', '.'), 0x03050000 },
  { CHECKPOINT ('b', 'd', 's', '>'), 0x03050002 },
  { CHECKPOINT ('b', 'd', 's', '<'), 0x03050003 },
  { CHECKPOINT ('s', 'm', 'm', '.'), 0x03070000 },
  { CHECKPOINT ('s', 'm', 'm', '>'), 0x03070002 },
  { CHECKPOINT ('s', 'm', 'm', '<'), 0x03070003 },
  { CHECKPOINT ('c', 'p', 'u', '>'), 0x00010000 },
  { CHECKPOINT ('c', 'p', 'u', '<'), 0x00010001 },
  { CHECKPOINT ('c', 'p', 'u', '.'), 0x00011000 },
  { CHECKPOINT ('m', 'e', 'm', '>'), 0x00050000 },
  { CHECKPOINT ('m', 'e', 'm', '<'), 0x00050001 },
  { CHECKPOINT ('s', 'p', 'd', '.'), 0x00051000 },
  { CHECKPOINT ('m', 'e', 'm', '.'), 0x00051005 },
  { CHECKPOINT ('t', 's', 't', '.'), 0x00051006 },
  { CHECKPOINT ('p', 'c', 'h', '>'), 0x00060000 },
  { CHECKPOINT ('p', 'c', 'i', '>'), 0x02010000 },
  { CHECKPOINT ('p', 'c', 'i', '<'), 0x02010004 },
  { CHECKPOINT ('f', 'r', 'u', '>'), 0x020B0000 },
  { CHECKPOINT ('f', 'r', 'u', '<'), 0x020B0004 },
  { CHECKPOINT ('r', 'e', 'c', '>'), 0x03031000 },
  { CHECKPOINT ('b', 'o', 'o', 't'), 0x03051001 },
  { CHECKPOINT ('e', 'x', 'i', 't'), 0x03051003 },
  { CHECKPOINT ('w', 'a', 'k', 'e'), 0x03031006 },
  { 0,                               0          },
};

static_assert (ARRAY_SIZE (mCheckpointTable) == 35 + 1, "35 checkpoints and the end row");

typedef struct {
  UINT8     PostCode;
  UINT8     Reserved[3];
  UINT32    Value;
} POST_CODE_ROW;

static_assert (sizeof (POST_CODE_ROW) == 8, "post-code rows are 8 bytes");

constexpr POST_CODE_ROW mPostCodeTable[] = {
  { 0x08, { 0, 0, 0 }, 0x00011008 },
  { 0x07, { 0, 0, 0 }, 0x03041001 },
  { 0x09, { 0, 0, 0 }, 0x03811001 },
  { 0x41, { 0, 0, 0 }, 0x03811002 },
  { 0x0A, { 0, 0, 0 }, 0x81031004 },
  { 0x0B, { 0, 0, 0 }, 0x03811010 },
  { 0x0E, { 0, 0, 0 }, 0x0381101A },
  { 0x0E, { 0, 0, 0 }, 0x0381101B },
  { 0x0E, { 0, 0, 0 }, 0x0381101C },
  { 0x7E, { 0, 0, 0 }, 0x03101019 },
  { 0x51, { 0, 0, 0 }, 0x03811035 },
  { 0x50, { 0, 0, 0 }, 0x03811034 },
  { 0x52, { 0, 0, 0 }, 0x03811039 },
  { 0x53, { 0, 0, 0 }, 0x03811038 },
  { 0x55, { 0, 0, 0 }, 0x0381103A },
  { 0x55, { 0, 0, 0 }, 0x81011000 },
  { 0x54, { 0, 0, 0 }, 0x0381103B },
  { 0x54, { 0, 0, 0 }, 0x81011007 },
  { 0x56, { 0, 0, 0 }, 0x81011006 },
  { 0x57, { 0, 0, 0 }, 0x81031000 },
  { 0x58, { 0, 0, 0 }, 0x03040002 },
  { 0x7D, { 0, 0, 0 }, 0x0381100F },
  { 0x42, { 0, 0, 0 }, 0x0381103C },
  { 0x43, { 0, 0, 0 }, 0x03811058 },
  { 0x49, { 0, 0, 0 }, 0x03811021 },
  { 0x90, { 0, 0, 0 }, 0x81061000 },
  { 0x00, { 0, 0, 0 }, 0x00000000 },
};

static_assert (ARRAY_SIZE (mPostCodeTable) == 26 + 1, "26 post codes and the end row");

/** Status code value last sent to the post-code port (0: none yet). **/
constinit MODULE_GLOBAL<UINT32> mLastPostCodeValue (0);

/**
  Send the checkpoint of Value to port E8h and to the board debug PPI.

  @param[in] Value  Status code value.
**/
VOID
CheckpointSend (
  IN EFI_STATUS_CODE_VALUE  Value
  )
{
  CONST BOARD_DEBUG_PPI  *BoardDebug;

  for (UINTN Index = 0; mCheckpointTable[Index].Code != 0; Index++) {
    if (mCheckpointTable[Index].Value != Value) {
      continue;
    }

    IoWrite32 (CHECKPOINT_PORT, mCheckpointTable[Index].Code);
    BoardDebug = BoardDebugPpiLocate ();
    if ((BoardDebug != NULL) && (BoardDebug->Checkpoint != NULL)) {
      BoardDebug->Checkpoint (CHECKPOINT_PORT, mCheckpointTable[Index].Code);
    }

    return;
  }
}

/**
  Send the post code of Value to port CB0h, unless Value was the last one
  sent.

  @param[in] Value  Status code value.
**/
VOID
PostCodeSend (
  IN EFI_STATUS_CODE_VALUE  Value
  )
{
  for (UINTN Index = 0; mPostCodeTable[Index].PostCode != 0; Index++) {
    if (mPostCodeTable[Index].Value != Value) {
      continue;
    }

    if (Value != mLastPostCodeValue.Get ()) {
      IoWrite8 (BOARD_POST_CODE_PORT, mPostCodeTable[Index].PostCode);
      mLastPostCodeValue.Set (Value);
    }

    return;
  }
}

} // namespace

/**
  Report Value as a progress code. Without a status code handler (the
  service answers EFI_NOT_AVAILABLE_YET) the value goes to the board's
  checkpoint and post-code ports when the tables know it.

  @param[in] Value  Status code value.

  @retval EFI_SUCCESS  Always.
**/
EFI_STATUS
EFIAPI
ReportProgressCode (
  IN EFI_STATUS_CODE_VALUE  Value
  )
{
  EFI_STATUS  Status;

  Status = PeiServicesReportStatusCode (
             EFI_PROGRESS_CODE,
             Value,
             PROGRESS_CODE_INSTANCE,
             &gPlatformInfoStatusCodeCallerId,
             NULL
             );
  if (Status != EFI_NOT_AVAILABLE_YET) {
    return EFI_SUCCESS;
  }

  CheckpointSend (Value);
  PostCodeSend (Value);
  return EFI_SUCCESS;
}
