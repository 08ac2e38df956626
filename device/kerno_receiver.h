/*
 * The device's side of a Kerno upload, for device firmware: portable C99, no heap, no C library,
 * no globals. The firmware owns a `struct kerno_receiver`, feeds it the bytes of its UART and the
 * time, and the receiver answers the host, hands the image to the firmware in runs, and tells the
 * firmware when an image is complete.
 *
 * THE EXCHANGE, AS THE DEVICE SEES IT
 *   host:   55 AA 55 s2 s1 s0   announce frame, every 100 ms until answered (s = size, 24 bits,
 *                               most significant byte first)
 *   device: XOFF XON            the answer; the receiver follows it at once with XOFF (the opening
 *                               pause: the host fails an upload in which it read no pause before
 *                               its last chunk, and a one-chunk image leaves no later moment)
 *   host:   the image, raw, in chunks of up to 64 bytes; it stops after it has read an XOFF and
 *           goes on at the next XON
 *   device: 50 x XON, then the report: received length (24 bits) and CRC-32 of the stored bytes
 *           (32 bits), both most significant byte first
 *   host:   echoes XON from the tenth closing XON on; the receiver ignores them
 *
 * TIMING A DEVICE MUST MEET
 *   - The host announces every 100 ms without end; any frame may be answered. Frames the host
 *     wrote before it read the answer arrive after it: whole copies of the answered frame before
 *     the first image byte are taken as such and answered again, so an answer the line lost (a
 *     host that opened the port late) is repeated at the next frame.
 *   - After XOFF the host still sends what it had handed its driver: on a USB adapter some KiB,
 *     on a pseudo-terminal up to about 20 KiB. `bytes_after_xoff` counts them per upload. A UART
 *     whose FIFO the device stops reading stops the host only where the line has flow of its own
 *     (an emulator's pseudo-terminal does; a real wire does not: bytes are lost there).
 *   - The host fails a write that no byte of is taken for 1 s: a device that stops reading
 *     without sending XOFF first ends the upload.
 *   - After the last image byte the host waits at most 10 s for a byte, and takes as the report
 *     the last 7 bytes before its input has been quiet for 0.4 s: the receiver sends the closing
 *     XON bytes and the report at once.
 *
 * RAM
 *   sizeof(struct kerno_receiver) (about 90 bytes on a 32-bit device) plus the two buffers the
 *   firmware lends it: the ring of incoming bytes (`ring_size`) and the block the image is
 *   gathered in (`block_size`). The ring must hold what arrives between two calls of
 *   kerno_receiver_poll() plus what the host sends after an XOFF; the block is what one call of
 *   `store` writes (a flash page, say). No stack beyond a few words; no recursion.
 *
 * INTERRUPT AND MAIN LOOP
 *   kerno_receiver_put() and kerno_receiver_room() may run in the UART's receive interrupt (one
 *   producer): they touch only the ring's head and two counters. Everything else, and every
 *   callback, runs in the main loop from kerno_receiver_poll(). On a single core nothing else is
 *   needed; on more cores the firmware adds its own barriers around put().
 *
 * TIME
 *   The firmware passes a free-running millisecond counter to kerno_receiver_poll(); it may wrap
 *   (32 bits). Only differences are taken, so any start value works.
 */
#ifndef KERNO_RECEIVER_H
#define KERNO_RECEIVER_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define KERNO_XON 0x11u
#define KERNO_XOFF 0x13u
#define KERNO_CLOSING_XON_COUNT 50u
#define KERNO_REPORT_SIZE 7u

/* How an upload ended, as kerno_receiver_config.finished learns it. */
enum kerno_upload_outcome {
  KERNO_UPLOAD_MATCHED,      /* every announced byte was stored: the report matches the host's */
  KERNO_UPLOAD_STORE_FAILED, /* `store` refused a run: the report counts what was stored before */
  KERNO_UPLOAD_ABANDONED     /* the host fell silent in the middle: no report was sent */
};

struct kerno_upload {
  uint32_t announced;        /* size from the announce frame */
  uint32_t received;         /* image bytes taken from the line */
  uint32_t stored;           /* bytes `store` accepted: the reported length */
  uint32_t crc;              /* CRC-32 of the stored bytes: the reported CRC */
  uint32_t bytes_after_xoff; /* bytes that arrived while the receiver's XOFF was in force */
  uint32_t pauses;           /* XOFF bytes sent during the image, the opening pause included */
  enum kerno_upload_outcome outcome;
};

/* Sends one byte to the host. It may wait for the UART's room; it must not call the receiver. */
typedef void (*kerno_send_byte_fn)(void *context, uint8_t byte);
/* Writes `count` image bytes at `offset` from the image's start; 0 when they are stored, any
 * other value when they could not be (beyond the device's room, a flash fault). Every run but
 * the last is a whole block, so offsets are multiples of block_size. */
typedef int (*kerno_store_fn)(void *context, uint32_t offset, const uint8_t *bytes, uint32_t count);
/* An upload has ended; for a complete one the report has just been sent. */
typedef void (*kerno_finished_fn)(void *context, const struct kerno_upload *upload);

struct kerno_receiver_config {
  void *context; /* handed to every callback */
  kerno_send_byte_fn send_byte;
  kerno_store_fn store;
  kerno_finished_fn finished; /* may be null */

  uint8_t *ring;       /* incoming bytes, between put() and poll() */
  uint32_t ring_size;  /* any size of 2 bytes or more; it holds ring_size - 1 */
  uint32_t high_water; /* ring fill at which XOFF goes out ... */
  uint32_t low_water;  /* ... and at or below which XON follows */

  uint8_t *block;      /* the image is gathered here and stored a block at a time */
  uint32_t block_size; /* 1 byte or more */

  /* Nonzero for a store that keeps the firmware from reading its UART (flash on most parts):
   * before each store the receiver sends XOFF and waits until no byte has arrived for
   * settle_ms, and sends XON after it. Zero for RAM: the block is stored as soon as it is full. */
  int slow_store;
  uint32_t settle_ms;

  /* How long the opening pause lasts at least; 1 ms or more keeps its XON apart from its XOFF. */
  uint32_t opening_pause_ms;

  /* A host silent this long in the middle of an image (not counting the receiver's own pauses)
   * has gone: the image is dropped and the next announce frame awaited. 0: waits for ever. */
  uint32_t give_up_ms;
};

/* The receiver's state. The firmware allocates it (statically or on its stack) and reads it
 * only through the functions below. */
struct kerno_receiver {
  const struct kerno_receiver_config *config;

  /* Written by put() only. */
  volatile uint32_t head;
  volatile uint32_t lost;
  volatile uint32_t arrived_while_held;
  /* Written by poll() only. */
  volatile uint32_t tail;
  volatile uint8_t xoff_in_force;

  uint8_t phase;
  uint8_t frame_matched;
  uint8_t answered_frame[6];
  uint8_t before_image;
  uint8_t held_frame_bytes;
  uint8_t high_water_hold;
  uint8_t store_due;
  uint8_t store_failed;
  uint32_t frame_size;
  uint32_t block_fill;
  uint32_t now;
  uint32_t heard_at;
  uint32_t seen_head;
  uint32_t answered_at;
  uint32_t held_at_start;
  struct kerno_upload upload;
};

/* Starts the receiver awaiting an announce frame. `config` is kept, not copied: it must outlive
 * the receiver (a `static const` one does). */
void kerno_receiver_init(struct kerno_receiver *receiver, const struct kerno_receiver_config *config);

/* Bytes put() takes now. A firmware whose UART holds bytes until they are read (or an emulator's
 * line) reads only this many, and loses none. */
uint32_t kerno_receiver_room(const struct kerno_receiver *receiver);

/* One byte from the UART; 0 when the ring was full and the byte is lost (counted). */
int kerno_receiver_put(struct kerno_receiver *receiver, uint8_t byte);

/* The main loop's turn: takes the ring's bytes, answers, stores, pauses and resumes the host,
 * gives up on a silent one. `now_ms` is the free-running millisecond counter. */
void kerno_receiver_poll(struct kerno_receiver *receiver, uint32_t now_ms);

/* Bytes lost to a full ring since init. */
uint32_t kerno_receiver_lost(const struct kerno_receiver *receiver);

/* The standard CRC-32 of `count` bytes, continued from `crc` (0 to start). */
uint32_t kerno_crc32(uint32_t crc, const uint8_t *bytes, uint32_t count);

#ifdef __cplusplus
}
#endif

#endif
