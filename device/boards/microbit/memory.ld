MEMORY
{
  FLASH (rx) : ORIGIN = 0x00000000, LENGTH = 64K
  RAM (rwx) : ORIGIN = 0x20000000, LENGTH = 16K
}
KERNO_STACK_SIZE = 2K;
/* The upper 192 KiB of the 256 KiB flash keep the last image. */
kerno_image = 0x00010000;
INCLUDE sections.ld
