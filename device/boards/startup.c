/* Reset and the vector table, the same on both cores: the data copied in from flash, the rest of
 * RAM cleared, then main(). */
#include <stdint.h>

extern uint32_t kerno_data_load[], kerno_data_start[], kerno_data_end[], kerno_bss_start[], kerno_bss_end[];
extern uint32_t kerno_stack_top[];

int main(void);

void reset_handler(void);

void reset_handler(void) {
  uint32_t *from = kerno_data_load;
  uint32_t *to = kerno_data_start;
  while (to < kerno_data_end) {
    *to++ = *from++;
  }
  for (to = kerno_bss_start; to < kerno_bss_end; ++to) {
    *to = 0;
  }
  main();
  for (;;) {
  }
}

/* A fault stops the board where a debugger finds it; the test sees a device that went silent. */
static void fault_handler(void) {
  for (;;) {
  }
}

typedef void (*vector)(void);

__attribute__((section(".vectors"), used)) static const vector vectors[16] = {
    (vector)(uintptr_t)kerno_stack_top,
    reset_handler,
    fault_handler, /* NMI */
    fault_handler, /* HardFault */
    fault_handler,
    fault_handler,
    fault_handler,
    0,
    0,
    0,
    0,
    fault_handler, /* SVCall */
    0,
    0,
    fault_handler, /* PendSV */
    fault_handler, /* SysTick: read, never interrupting */
};
