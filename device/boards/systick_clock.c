/* A millisecond clock from the core's SysTick, both boards' cores have one. It is read, not
 * interrupted on: an emulator that falls behind a loaded host skips timer interrupts, but the
 * counter it shows always follows the host's time. BOARD_SYSTICK_HZ is the rate of the reference
 * clock the emulator gives SysTick. */
#include <stdint.h>

#include "board.h"

#define SYST_CSR (*(volatile uint32_t *)0xE000E010u)
#define SYST_RVR (*(volatile uint32_t *)0xE000E014u)
#define SYST_CVR (*(volatile uint32_t *)0xE000E018u)

enum { SYST_ENABLE = 1u << 0, COUNTER_MASK = 0xFFFFFFu, COUNTS_PER_MS = BOARD_SYSTICK_HZ / 1000u };

static uint32_t last_count;
static uint32_t counts_in_this_ms;
static uint32_t milliseconds;

void systick_clock_start(void) {
  SYST_RVR = COUNTER_MASK;
  SYST_CVR = 0;
  SYST_CSR = SYST_ENABLE;
  last_count = SYST_CVR & COUNTER_MASK;
}

/* The counter runs down and wraps after 2^24 counts, a few seconds: the main loop reads it far
 * more often than that, unless a host so loaded that the emulator stops for a second. */
uint32_t board_milliseconds(void) {
  const uint32_t count = SYST_CVR & COUNTER_MASK;
  counts_in_this_ms += (last_count - count) & COUNTER_MASK;
  last_count = count;
  while (counts_in_this_ms >= COUNTS_PER_MS) {
    counts_in_this_ms -= COUNTS_PER_MS;
    ++milliseconds;
  }
  return milliseconds;
}
