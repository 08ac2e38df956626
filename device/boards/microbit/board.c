/* The micro:bit's nRF51822: a UART with a 6-byte receive FIFO, and the image kept in flash
 * through the NVMC, which behaves like NOR flash: a page erase sets 1 KiB to 0xFF, a write only
 * clears bits, and neither happens unless CONFIG allows it. */
#include <stdint.h>

#include "board.h"

#define REG(address) (*(volatile uint32_t *)(address))

#define UART_STARTRX REG(0x40002000u)
#define UART_STARTTX REG(0x40002008u)
#define UART_RXDRDY REG(0x40002108u)
#define UART_TXDRDY REG(0x4000211Cu)
#define UART_ENABLE REG(0x40002500u)
#define UART_RXD REG(0x40002518u)
#define UART_TXD REG(0x4000251Cu)
#define UART_BAUDRATE REG(0x40002524u)

#define NVMC_READY REG(0x4001E400u)
#define NVMC_CONFIG REG(0x4001E504u)
#define NVMC_ERASEPAGE REG(0x4001E508u)

enum { UART_ENABLED = 4, BAUD_115200 = 0x01D7E000 };
enum { NVMC_READ_ONLY = 0, NVMC_WRITE = 1, NVMC_ERASE = 2 };
enum { PAGE_SIZE = 1024 };

void systick_clock_start(void);

/* Where the test reads the last image back: the upper three quarters of the flash, above the
 * firmware (the linker script keeps the firmware below). */
extern uint8_t kerno_image[];

void board_init(void) {
  UART_BAUDRATE = BAUD_115200;
  UART_ENABLE = UART_ENABLED;
  UART_STARTRX = 1;
  UART_STARTTX = 1;
  systick_clock_start();
}

int board_uart_read(uint8_t *byte) {
  if (!UART_RXDRDY) {
    return 0;
  }
  /* Cleared first: reading RXD raises it again while the FIFO holds more. */
  UART_RXDRDY = 0;
  *byte = (uint8_t)UART_RXD;
  return 1;
}

void board_uart_send(void *context, uint8_t byte) {
  (void)context;
  UART_TXD = byte;
  while (!UART_TXDRDY) {
  }
  UART_TXDRDY = 0;
}

static void wait_for_nvmc(void) {
  while (!NVMC_READY) {
  }
}

static void erase_page(uint32_t address) {
  NVMC_CONFIG = NVMC_ERASE;
  wait_for_nvmc();
  NVMC_ERASEPAGE = address;
  wait_for_nvmc();
  NVMC_CONFIG = NVMC_READ_ONLY;
  wait_for_nvmc();
}

static void write_words(volatile uint32_t *to, const uint8_t *bytes, uint32_t count) {
  uint32_t i;
  NVMC_CONFIG = NVMC_WRITE;
  wait_for_nvmc();
  for (i = 0; i < count; i += 4) {
    /* A short last word keeps its erased bytes at 0xFF. */
    uint32_t word = 0xFFFFFFFFu;
    uint32_t k;
    for (k = 0; k < 4 && i + k < count; ++k) {
      word = (word & ~(0xFFu << (8 * k))) | (uint32_t)bytes[i + k] << (8 * k);
    }
    to[i / 4] = word;
    wait_for_nvmc();
  }
  NVMC_CONFIG = NVMC_READ_ONLY;
  wait_for_nvmc();
}

/* The receiver hands whole pages, each at a page's start, the last one possibly short. */
int board_store(void *context, uint32_t offset, const uint8_t *bytes, uint32_t count) {
  const uint32_t address = (uint32_t)(uintptr_t)kerno_image + offset;
  const volatile uint8_t *stored = (const volatile uint8_t *)(uintptr_t)address;
  uint32_t i;
  (void)context;
  if (offset % PAGE_SIZE != 0 || count > PAGE_SIZE || offset + count > BOARD_IMAGE_CAPACITY) {
    return 1;
  }
  erase_page(address);
  write_words((volatile uint32_t *)(uintptr_t)address, bytes, count);
  for (i = 0; i < count; ++i) {
    if (stored[i] != bytes[i]) {
      return 1;
    }
  }
  return 0;
}
