"""Feeds a PulseAudio pipe source in real time, as a microphone would: 16 kHz mono 16-bit
silence, and the samples of every raw recording that appears at QUEUE (renamed away once read),
written in 20-ms pieces at the pace they last. DONE is touched after each recording's last piece.
Ends quietly when the source goes away (its reading end closes).

    pipe_feeder.py FIFO QUEUE DONE
"""
import os
import sys
import time

RATE = 16000
PIECE = RATE // 50 * 2  # 20 ms of 16-bit samples


def main():
    fifo, queue, done = sys.argv[1:4]
    pending = b""
    with open(fifo, "wb", buffering=0) as out:
        started = time.monotonic()
        written = 0
        while True:
            if not pending and os.path.exists(queue):
                with open(queue, "rb") as recording:
                    pending = recording.read()
                os.rename(queue, queue + ".read")
            piece, pending = (pending[:PIECE], pending[PIECE:]) if pending else (b"", b"")
            out.write(piece.ljust(PIECE, b"\0"))
            if piece and not pending:
                open(done, "w").close()
            written += PIECE
            ahead = started + written / (RATE * 2) - time.monotonic()
            if ahead > 0:
                time.sleep(ahead)


try:
    main()
except BrokenPipeError:
    pass
