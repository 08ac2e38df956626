/* What each emulated board gives the shared main loop: its UART, its millisecond clock and the
 * place where an uploaded image is kept. */
#ifndef KERNO_BOARD_H
#define KERNO_BOARD_H

#include <stdint.h>

void board_init(void);

/* 1 and the byte when the UART holds one; 0 when it holds none. */
int board_uart_read(uint8_t *byte);

/* Waits for the UART's room and sends the byte. */
void board_uart_send(void *context, uint8_t byte);

/* Writes image bytes at `offset` from the image's start; 0 once they read back as written. */
int board_store(void *context, uint32_t offset, const uint8_t *bytes, uint32_t count);

/* Milliseconds since boot, counted by the SysTick interrupt. */
uint32_t board_milliseconds(void);

#endif
