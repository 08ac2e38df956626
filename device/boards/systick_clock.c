/* A millisecond clock from the core's SysTick: both boards' cores have it, and the emulator
 * counts it in step with the host's time. BOARD_CPU_HZ is the core clock the emulator gives. */
#include <stdint.h>

#include "board.h"

#define SYST_CSR (*(volatile uint32_t *)0xE000E010u)
#define SYST_RVR (*(volatile uint32_t *)0xE000E014u)
#define SYST_CVR (*(volatile uint32_t *)0xE000E018u)

enum { SYST_ENABLE = 1u << 0, SYST_TICKINT = 1u << 1, SYST_CORE_CLOCK = 1u << 2 };

static volatile uint32_t milliseconds;

void systick_handler(void) { milliseconds = milliseconds + 1; }

void systick_clock_start(void) {
  SYST_RVR = BOARD_CPU_HZ / 1000u - 1u;
  SYST_CVR = 0;
  SYST_CSR = SYST_ENABLE | SYST_TICKINT | SYST_CORE_CLOCK;
}

uint32_t board_milliseconds(void) { return milliseconds; }
