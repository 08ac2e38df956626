/* The LM3S6965 evaluation board: UART0 is a PL011 with a 16-byte FIFO; the image is kept in RAM
 * (the emulator's flash is read-only). */
#include <stdint.h>

#include "board.h"

#define UART0_BASE 0x4000C000u
#define UART_DR (*(volatile uint32_t *)(UART0_BASE + 0x00u))
#define UART_FR (*(volatile uint32_t *)(UART0_BASE + 0x18u))
#define UART_LCRH (*(volatile uint32_t *)(UART0_BASE + 0x2Cu))
#define UART_CR (*(volatile uint32_t *)(UART0_BASE + 0x30u))

enum { FR_RX_EMPTY = 1u << 4, FR_TX_FULL = 1u << 5 };
enum { LCRH_FIFO = 1u << 4, LCRH_8_BITS = 3u << 5 };
enum { CR_ENABLE = 1u << 0, CR_TX = 1u << 8, CR_RX = 1u << 9 };

void systick_clock_start(void);

/* Where the test reads the last image back. */
uint8_t kerno_image[BOARD_IMAGE_CAPACITY];

void board_init(void) {
  UART_CR = 0;
  UART_LCRH = LCRH_FIFO | LCRH_8_BITS;
  UART_CR = CR_ENABLE | CR_TX | CR_RX;
  systick_clock_start();
}

int board_uart_read(uint8_t *byte) {
  if (UART_FR & FR_RX_EMPTY) {
    return 0;
  }
  *byte = (uint8_t)UART_DR;
  return 1;
}

void board_uart_send(void *context, uint8_t byte) {
  (void)context;
  while (UART_FR & FR_TX_FULL) {
  }
  UART_DR = byte;
}

int board_store(void *context, uint32_t offset, const uint8_t *bytes, uint32_t count) {
  uint32_t i;
  (void)context;
  if (offset > BOARD_IMAGE_CAPACITY || count > BOARD_IMAGE_CAPACITY - offset) {
    return 1;
  }
  for (i = 0; i < count; ++i) {
    kerno_image[offset + i] = bytes[i];
  }
  return 0;
}
