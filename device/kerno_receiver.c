#include "kerno_receiver.h"

enum { AWAITING_ANNOUNCE, RECEIVING };

enum { FRAME_SIZE = 6, FRAME_OPENING = 3 };
static const uint8_t frame_opening[FRAME_OPENING] = {0x55, 0xAA, 0x55};

/* The host writes a frame with one write, so its bytes arrive together: the start of a frame
 * followed by this long a silence was the start of the image after all. */
enum { FRAME_GAP_MS = 50 };

uint32_t kerno_crc32(uint32_t crc, const uint8_t *bytes, uint32_t count) {
  uint32_t i;
  int bit;
  crc = ~crc;
  for (i = 0; i < count; ++i) {
    crc ^= bytes[i];
    for (bit = 0; bit < 8; ++bit) {
      crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
  }
  return ~crc;
}

/* Field by field: a struct copy or a cleared struct is a memcpy or memset call, which a firmware
 * without a C library does not have. */
static void clear_upload(struct kerno_upload *upload) {
  upload->announced = 0;
  upload->received = 0;
  upload->stored = 0;
  upload->crc = 0;
  upload->bytes_after_xoff = 0;
  upload->pauses = 0;
  upload->outcome = KERNO_UPLOAD_MATCHED;
}

void kerno_receiver_init(struct kerno_receiver *receiver, const struct kerno_receiver_config *config) {
  receiver->config = config;
  receiver->head = 0;
  receiver->lost = 0;
  receiver->arrived_while_held = 0;
  receiver->tail = 0;
  receiver->xoff_in_force = 0;
  receiver->phase = AWAITING_ANNOUNCE;
  receiver->frame_matched = 0;
  receiver->before_image = 0;
  receiver->held_frame_bytes = 0;
  receiver->high_water_hold = 0;
  receiver->store_due = 0;
  receiver->store_failed = 0;
  receiver->frame_size = 0;
  receiver->block_fill = 0;
  receiver->now = 0;
  receiver->heard_at = 0;
  receiver->seen_head = 0;
  receiver->answered_at = 0;
  receiver->held_at_start = 0;
  clear_upload(&receiver->upload);
}

/* The ring keeps one slot free, so that head and tail alone tell full from empty and the
 * interrupt and the main loop each write only their own index. No division: a Cortex-M0 has
 * none. */
static uint32_t ring_fill(const struct kerno_receiver *receiver) {
  const uint32_t head = receiver->head;
  const uint32_t tail = receiver->tail;
  return head >= tail ? head - tail : head + receiver->config->ring_size - tail;
}

static uint32_t ring_next(const struct kerno_receiver *receiver, uint32_t index) {
  return index + 1 == receiver->config->ring_size ? 0 : index + 1;
}

uint32_t kerno_receiver_room(const struct kerno_receiver *receiver) {
  return receiver->config->ring_size - 1 - ring_fill(receiver);
}

int kerno_receiver_put(struct kerno_receiver *receiver, uint8_t byte) {
  const uint32_t head = receiver->head;
  const uint32_t next = ring_next(receiver, head);
  if (receiver->xoff_in_force) {
    receiver->arrived_while_held = receiver->arrived_while_held + 1;
  }
  if (next == receiver->tail) {
    receiver->lost = receiver->lost + 1;
    return 0;
  }
  receiver->config->ring[head] = byte;
  receiver->head = next;
  return 1;
}

uint32_t kerno_receiver_lost(const struct kerno_receiver *receiver) { return receiver->lost; }

static void send(struct kerno_receiver *receiver, uint8_t byte) {
  receiver->config->send_byte(receiver->config->context, byte);
}

static void send_flow(struct kerno_receiver *receiver, uint8_t byte) {
  send(receiver, byte);
  receiver->xoff_in_force = byte == KERNO_XOFF;
  /* A pause is the receiver's word, not the host's silence; the settle wait starts with it too. */
  receiver->heard_at = receiver->now;
}

static void finish(struct kerno_receiver *receiver, enum kerno_upload_outcome outcome) {
  receiver->upload.outcome = outcome;
  receiver->upload.bytes_after_xoff = receiver->arrived_while_held - receiver->held_at_start;
  receiver->phase = AWAITING_ANNOUNCE;
  receiver->frame_matched = 0;
  receiver->store_due = 0;
  receiver->high_water_hold = 0;
  if (receiver->config->finished) {
    receiver->config->finished(receiver->config->context, &receiver->upload);
  }
}

static void store_block(struct kerno_receiver *receiver) {
  const uint32_t count = receiver->block_fill;
  const uint32_t offset = receiver->upload.received - count;
  receiver->block_fill = 0;
  receiver->store_due = 0;
  if (receiver->store_failed || count == 0) {
    return;
  }
  if (receiver->config->store(receiver->config->context, offset, receiver->config->block, count) != 0) {
    receiver->store_failed = 1;
    return;
  }
  receiver->upload.stored += count;
  receiver->upload.crc = kerno_crc32(receiver->upload.crc, receiver->config->block, count);
}

static void complete(struct kerno_receiver *receiver) {
  uint8_t report[KERNO_REPORT_SIZE];
  uint32_t i;
  store_block(receiver);
  /* The closing XON bytes also end whatever pause is in force. */
  for (i = 0; i < KERNO_CLOSING_XON_COUNT; ++i) {
    send(receiver, KERNO_XON);
  }
  receiver->xoff_in_force = 0;
  report[0] = (uint8_t)(receiver->upload.stored >> 16);
  report[1] = (uint8_t)(receiver->upload.stored >> 8);
  report[2] = (uint8_t)receiver->upload.stored;
  report[3] = (uint8_t)(receiver->upload.crc >> 24);
  report[4] = (uint8_t)(receiver->upload.crc >> 16);
  report[5] = (uint8_t)(receiver->upload.crc >> 8);
  report[6] = (uint8_t)receiver->upload.crc;
  for (i = 0; i < KERNO_REPORT_SIZE; ++i) {
    send(receiver, report[i]);
  }
  finish(receiver, receiver->store_failed ? KERNO_UPLOAD_STORE_FAILED : KERNO_UPLOAD_MATCHED);
}

static void answer(struct kerno_receiver *receiver, uint32_t size) {
  receiver->phase = RECEIVING;
  clear_upload(&receiver->upload);
  receiver->upload.announced = size;
  receiver->held_at_start = receiver->arrived_while_held;
  receiver->answered_frame[0] = frame_opening[0];
  receiver->answered_frame[1] = frame_opening[1];
  receiver->answered_frame[2] = frame_opening[2];
  receiver->answered_frame[3] = (uint8_t)(size >> 16);
  receiver->answered_frame[4] = (uint8_t)(size >> 8);
  receiver->answered_frame[5] = (uint8_t)size;
  receiver->held_frame_bytes = 0;
  receiver->before_image = 1;
  receiver->block_fill = 0;
  receiver->store_due = 0;
  receiver->store_failed = 0;
  receiver->answered_at = receiver->now;
  send(receiver, KERNO_XOFF);
  send_flow(receiver, KERNO_XON);
  if (size == 0) {
    complete(receiver);
    return;
  }
  /* The opening pause follows in the same breath, so that the host has it in hand before it
   * decides on its first chunk. */
  send_flow(receiver, KERNO_XOFF);
  ++receiver->upload.pauses;
}

static void take_awaited_byte(struct kerno_receiver *receiver, uint8_t byte) {
  if (receiver->frame_matched < FRAME_OPENING) {
    if (byte == frame_opening[receiver->frame_matched]) {
      ++receiver->frame_matched;
    } else {
      /* A byte that breaks an opening may itself start the next one. */
      receiver->frame_matched = byte == frame_opening[0] ? 1 : 0;
    }
    receiver->frame_size = 0;
    return;
  }
  receiver->frame_size = receiver->frame_size << 8 | byte;
  if (++receiver->frame_matched == FRAME_SIZE) {
    receiver->frame_matched = 0;
    answer(receiver, receiver->frame_size & 0xFFFFFFu);
  }
}

static void take_image_byte(struct kerno_receiver *receiver, uint8_t byte) {
  receiver->config->block[receiver->block_fill++] = byte;
  ++receiver->upload.received;
  if (receiver->upload.received == receiver->upload.announced) {
    complete(receiver);
  } else if (receiver->block_fill == receiver->config->block_size) {
    if (receiver->config->slow_store) {
      receiver->store_due = 1;
    } else {
      store_block(receiver);
    }
  }
}

static void take_byte_after_head(struct kerno_receiver *receiver, uint8_t byte) {
  if (receiver->phase == RECEIVING) {
    take_image_byte(receiver, byte);
  } else {
    take_awaited_byte(receiver, byte);
  }
}

/* The bytes held as a possible late frame were the start of the image. */
static void release_held_bytes(struct kerno_receiver *receiver) {
  const uint8_t held = receiver->held_frame_bytes;
  uint8_t i;
  receiver->before_image = 0;
  receiver->held_frame_bytes = 0;
  for (i = 0; i < held; ++i) {
    take_byte_after_head(receiver, receiver->answered_frame[i]);
  }
}

static void take_head_byte(struct kerno_receiver *receiver, uint8_t byte) {
  if (byte == receiver->answered_frame[receiver->held_frame_bytes]) {
    if (++receiver->held_frame_bytes == FRAME_SIZE) {
      /* A whole copy of the answered frame: the host wrote it before it read the answer, or the
       * answer was lost on the way (a line that was not yet listening). Answering again is
       * harmless in the first case and the only way on in the second. */
      answer(receiver, receiver->upload.announced);
    }
    return;
  }
  release_held_bytes(receiver);
  take_byte_after_head(receiver, byte);
}

static void take_byte(struct kerno_receiver *receiver, uint8_t byte) {
  if (receiver->phase == AWAITING_ANNOUNCE) {
    take_awaited_byte(receiver, byte);
  } else if (receiver->before_image) {
    take_head_byte(receiver, byte);
  } else {
    take_image_byte(receiver, byte);
  }
}

static void take_bytes(struct kerno_receiver *receiver) {
  while (!receiver->store_due && receiver->tail != receiver->head) {
    const uint8_t byte = receiver->config->ring[receiver->tail];
    receiver->tail = ring_next(receiver, receiver->tail);
    take_byte(receiver, byte);
  }
}

static void watch_high_water(struct kerno_receiver *receiver) {
  const uint32_t fill = ring_fill(receiver);
  if (fill >= receiver->config->high_water) {
    receiver->high_water_hold = 1;
  } else if (fill <= receiver->config->low_water) {
    receiver->high_water_hold = 0;
  }
}

static void steer_flow(struct kerno_receiver *receiver) {
  const int holding = receiver->phase == RECEIVING &&
                      (receiver->now - receiver->answered_at < receiver->config->opening_pause_ms ||
                       receiver->high_water_hold || receiver->store_due);
  if (holding && !receiver->xoff_in_force) {
    send_flow(receiver, KERNO_XOFF);
    ++receiver->upload.pauses;
  } else if (!holding && receiver->xoff_in_force) {
    send_flow(receiver, KERNO_XON);
  }
}

static uint32_t quiet_for(const struct kerno_receiver *receiver) { return receiver->now - receiver->heard_at; }

void kerno_receiver_poll(struct kerno_receiver *receiver, uint32_t now_ms) {
  const uint32_t head = receiver->head;
  receiver->now = now_ms;
  if (head != receiver->seen_head) {
    receiver->seen_head = head;
    receiver->heard_at = now_ms;
  }
  if (receiver->phase == RECEIVING) {
    /* A ring that filled while the main loop was away pauses the host before anything else. */
    watch_high_water(receiver);
    steer_flow(receiver);
  }
  take_bytes(receiver);
  if (receiver->store_due && receiver->xoff_in_force && quiet_for(receiver) >= receiver->config->settle_ms) {
    store_block(receiver);
    take_bytes(receiver);
  }
  if (receiver->phase == RECEIVING && receiver->held_frame_bytes != 0 && quiet_for(receiver) >= FRAME_GAP_MS) {
    release_held_bytes(receiver);
  }
  if (receiver->phase == RECEIVING && receiver->config->give_up_ms != 0 && !receiver->xoff_in_force &&
      quiet_for(receiver) >= receiver->config->give_up_ms) {
    finish(receiver, KERNO_UPLOAD_ABANDONED);
  }
  if (receiver->phase == RECEIVING) {
    watch_high_water(receiver);
  }
  steer_flow(receiver);
}
