/* The firmware both boards run: the UART's bytes go to the receiver as far as it has room, so the
 * emulator holds the rest on its line and nothing is lost; the image goes where the board keeps
 * it, and the last upload's figures stay in kerno_last_upload for the test to read back. */
#include <stdint.h>

#include "board.h"
#include "kerno_receiver.h"

/* Read by the test through the emulator's monitor: the field order is part of that contract
 * (scripts/test-device.sh). */
struct kerno_device_record {
  uint32_t uploads;   /* uploads that ended in a report */
  uint32_t abandoned; /* uploads dropped after the host fell silent */
  uint32_t length;    /* the last report's length and CRC */
  uint32_t crc;
  uint32_t outcome;          /* enum kerno_upload_outcome of the last upload */
  uint32_t bytes_after_xoff; /* of the last upload, abandoned ones included */
  uint32_t pauses;
  uint32_t lost; /* bytes lost to a full ring since boot */
};

volatile struct kerno_device_record kerno_last_upload;

static uint8_t ring[BOARD_RING_SIZE];
static uint8_t block[BOARD_BLOCK_SIZE];

static void record(void *context, const struct kerno_upload *upload) {
  (void)context;
  if (upload->outcome == KERNO_UPLOAD_ABANDONED) {
    kerno_last_upload.abandoned = kerno_last_upload.abandoned + 1;
  } else {
    kerno_last_upload.uploads = kerno_last_upload.uploads + 1;
    kerno_last_upload.length = upload->stored;
    kerno_last_upload.crc = upload->crc;
  }
  kerno_last_upload.outcome = upload->outcome;
  kerno_last_upload.bytes_after_xoff = upload->bytes_after_xoff;
  kerno_last_upload.pauses = upload->pauses;
}

static const struct kerno_receiver_config config = {
    .send_byte = board_uart_send,
    .store = board_store,
    .finished = record,
    .ring = ring,
    .ring_size = sizeof ring,
    .high_water = sizeof ring * 3 / 4,
    .low_water = sizeof ring / 4,
    .block = block,
    .block_size = sizeof block,
    .slow_store = BOARD_SLOW_STORE,
    .settle_ms = 5,
    .opening_pause_ms = 2,
    .give_up_ms = 1000,
};

int main(void) {
  struct kerno_receiver receiver;
  board_init();
  kerno_receiver_init(&receiver, &config);
  for (;;) {
    uint32_t room = kerno_receiver_room(&receiver);
    uint8_t byte;
    while (room != 0 && board_uart_read(&byte)) {
      kerno_receiver_put(&receiver, byte);
      --room;
    }
    kerno_last_upload.lost = kerno_receiver_lost(&receiver);
    kerno_receiver_poll(&receiver, board_milliseconds());
  }
}
