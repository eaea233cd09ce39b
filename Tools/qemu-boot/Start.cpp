/** @file
  Processor start of the boot stub on an emulated q35 machine.

  The machine's loader enters QemuBootStart in 32-bit protected mode with
  paging off, EAX holding the loader's magic value and EBX the address of
  its information block, but with no usable descriptor tables of ours.
  The code here provides them: a flat GDT (code 08h, data 10h), an IDT
  whose breakpoint vector returns (and counts the breakpoints) and whose
  other exception vectors report the fault and stop the machine, and a
  stack. Then QemuBootMain runs.

  The four bytes below the IDT hold the PEI Services table pointer, the
  place where the module's platform layer reads it.
**/
#include "QemuBoot.h"

namespace {

constexpr UINT32 MULTIBOOT_MAGIC        = 0x1BADB002;
constexpr UINT32 MULTIBOOT_PAGE_ALIGN   = 0x00000001;   // modules on 4 KiB boundaries
constexpr UINT32 MULTIBOOT_MEMORY_INFO  = 0x00000002;
constexpr UINT32 MULTIBOOT_FLAGS        = MULTIBOOT_PAGE_ALIGN | MULTIBOOT_MEMORY_INFO;

constexpr UINT16 SELECTOR_CODE          = 0x08;
constexpr UINT16 SELECTOR_DATA          = 0x10;
constexpr UINT8  IDT_VECTORS            = 32;           // the processor's exception vectors
constexpr UINT8  IDT_GATE_INTERRUPT_32  = 0x8E;         // present, DPL 0, 32-bit interrupt gate
constexpr UINT8  VECTOR_BREAKPOINT      = 3;
constexpr UINT32 FAULT_STUB_SIZE        = 16;

constexpr UINT32 CR0_MP                 = 0x00000002;
constexpr UINT32 CR0_EM                 = 0x00000004;
constexpr UINT32 CR0_TS                 = 0x00000008;
constexpr UINT32 CR0_NE                 = 0x00000020;

constexpr UINTN  STACK_SIZE             = 64 * 1024;

struct __attribute__ ((packed)) DESCRIPTOR_REGISTER {
  UINT16    Limit;
  UINT32    Base;
};

struct IDT_GATE {
  UINT16    OffsetLow;
  UINT16    Selector;
  UINT8     Reserved;
  UINT8     Type;
  UINT16    OffsetHigh;
};

/** Null, flat 4 GiB code (execute/read), flat 4 GiB data (read/write). **/
alignas (8) constexpr UINT64 mGdt[] = {
  0x0000000000000000ULL,
  0x00CF9A000000FFFFULL,
  0x00CF92000000FFFFULL,
};

/**
  The services pointer slot sits right below the IDT: one block, so the
  two cannot be placed apart.
**/
struct alignas (8) IDT_BLOCK {
  UINT32      Pad;
  UINT32      PeiServicesPointer;
  IDT_GATE    Gates[IDT_VECTORS];
};

IDT_BLOCK  mIdt;

alignas (16) UINT8 mStack[STACK_SIZE];

} // namespace

extern "C" {

/** Breakpoints taken; the INT3 handler counts them. **/
volatile UINT32  QemuBootBreakpoints;

UINT8 *QemuBootStackTop = mStack + STACK_SIZE;

extern UINT8 QemuBootFaultStubs[];
VOID QemuBootBreakpointHandler (VOID);

/** Called from the fault stubs with the vector number. **/
[[noreturn]] VOID
QemuBootFault (
  UINT32  Vector
  )
{
  QemuBootFatal ("processor exception", Vector);
}

} // extern "C"

//
// The loader header must lie in the first 8 KiB of the image; its own
// section is placed first by the linker script.
//
__asm__ (
  ".section .multiboot, \"a\"\n"
  ".balign 4\n"
  ".long 0x1BADB002\n"
  ".long 0x00000003\n"
  ".long -(0x1BADB002 + 0x00000003)\n"

  ".section .text.QemuBootStart, \"ax\"\n"
  ".globl QemuBootStart\n"
  "QemuBootStart:\n"
  "  cli\n"
  "  cld\n"
  "  movl QemuBootStackTop, %esp\n"
  "  pushl %ebx\n"
  "  pushl %eax\n"
  "  call QemuBootMain\n"
  "1:\n"
  "  hlt\n"
  "  jmp 1b\n"

  //
  // INT3: count it and return to the instruction after the breakpoint.
  //
  ".globl QemuBootBreakpointHandler\n"
  "QemuBootBreakpointHandler:\n"
  "  lock incl QemuBootBreakpoints\n"
  "  iret\n"

  //
  // One 16-byte stub per exception vector: push the vector, report it.
  //
  ".balign 16\n"
  ".globl QemuBootFaultStubs\n"
  "QemuBootFaultStubs:\n"
  ".set QemuBootVector, 0\n"
  ".rept 32\n"
  "  .balign 16\n"
  "  pushl $QemuBootVector\n"
  "  call QemuBootFault\n"
  "  .set QemuBootVector, QemuBootVector + 1\n"
  ".endr\n"
  ".text\n"
  );

static_assert (MULTIBOOT_MAGIC == 0x1BADB002 && MULTIBOOT_FLAGS == 3, "header written out in the assembly above");

/**
  Load the GDT and the IDT, reload the segment registers, and make the x87
  and MMX registers usable (CR0.EM and CR0.TS clear).
**/
VOID
QemuBootCpuSetup (
  VOID
  )
{
  DESCRIPTOR_REGISTER  Gdtr;
  DESCRIPTOR_REGISTER  Idtr;
  UINT32               Cr0;

  Gdtr.Limit = sizeof (mGdt) - 1;
  Gdtr.Base  = (UINT32)(UINTN)mGdt;
  __asm__ __volatile__ (
    "lgdt %0\n\t"
    "ljmp %1, $1f\n"
    "1:\n\t"
    "movw %w2, %%ax\n\t"
    "movw %%ax, %%ds\n\t"
    "movw %%ax, %%es\n\t"
    "movw %%ax, %%fs\n\t"
    "movw %%ax, %%gs\n\t"
    "movw %%ax, %%ss\n\t"
    : : "m" (Gdtr), "i" (SELECTOR_CODE), "r" ((UINT32)SELECTOR_DATA) : "eax", "memory");

  for (UINT32 Vector = 0; Vector < IDT_VECTORS; Vector++) {
    UINT32 Handler = (Vector == VECTOR_BREAKPOINT)
                     ? (UINT32)(UINTN)&QemuBootBreakpointHandler
                     : (UINT32)(UINTN)(QemuBootFaultStubs + Vector * FAULT_STUB_SIZE);
    mIdt.Gates[Vector].OffsetLow  = (UINT16)Handler;
    mIdt.Gates[Vector].Selector   = SELECTOR_CODE;
    mIdt.Gates[Vector].Reserved   = 0;
    mIdt.Gates[Vector].Type       = IDT_GATE_INTERRUPT_32;
    mIdt.Gates[Vector].OffsetHigh = (UINT16)(Handler >> 16);
  }

  Idtr.Limit = sizeof (mIdt.Gates) - 1;
  Idtr.Base  = (UINT32)(UINTN)mIdt.Gates;
  __asm__ __volatile__ ("lidt %0" : : "m" (Idtr) : "memory");

  __asm__ __volatile__ ("movl %%cr0, %0" : "=r" (Cr0));
  Cr0 = (Cr0 & ~(CR0_EM | CR0_TS)) | CR0_MP | CR0_NE;
  __asm__ __volatile__ ("movl %0, %%cr0\n\tfninit" : : "r" (Cr0) : "memory");
}

/** Store the PEI Services table pointer in the four bytes below the IDT base. **/
VOID
QemuBootSetPeiServicesPointer (
  IN CONST VOID  *PeiServices
  )
{
  mIdt.PeiServicesPointer = (UINT32)(UINTN)PeiServices;
}

/** @return The breakpoints taken so far. **/
UINT32
QemuBootBreakpointCount (
  VOID
  )
{
  return QemuBootBreakpoints;
}
