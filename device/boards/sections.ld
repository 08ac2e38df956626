/* The sections of both boards; each board's script gives MEMORY (FLASH and RAM) and includes this. */
ENTRY(reset_handler)

SECTIONS
{
  .text : {
    KEEP(*(.vectors))
    *(.text*)
    *(.rodata*)
    . = ALIGN(4);
  } > FLASH

  .data : {
    kerno_data_start = .;
    *(.data*)
    . = ALIGN(4);
    kerno_data_end = .;
  } > RAM AT > FLASH
  kerno_data_load = LOADADDR(.data);

  .bss (NOLOAD) : {
    kerno_bss_start = .;
    *(.bss*)
    *(COMMON)
    . = ALIGN(4);
    kerno_bss_end = .;
  } > RAM

  kerno_stack_top = ORIGIN(RAM) + LENGTH(RAM);
  ASSERT(kerno_bss_end + KERNO_STACK_SIZE <= kerno_stack_top, "no room left for the stack")

  /DISCARD/ : { *(.ARM.exidx*) *(.comment) }
}
