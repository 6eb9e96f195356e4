"""Feeds a PulseAudio pipe source in real time, as a microphone would: 16 kHz mono 16-bit
silence, and the samples of every raw recording that appears at QUEUE (renamed away once read),
written in 20-ms pieces at the pace they last. DONE is touched once the sound server has read a
recording's last piece out of the pipe (a loaded server lags behind the writes, and the pipe
holds seconds). Ends quietly when the source goes away (its reading end closes).

    pipe_feeder.py FIFO QUEUE DONE
"""
import array
import fcntl
import os
import sys
import termios
import time

RATE = 16000
PIECE = RATE // 50 * 2  # 20 ms of 16-bit samples


def unread(fd):
    """Bytes written into the pipe that its reader has not taken yet."""
    count = array.array("i", [0])
    fcntl.ioctl(fd, termios.FIONREAD, count, True)
    return count[0]


def main():
    fifo, queue, done = sys.argv[1:4]
    pending = b""
    after = None  # bytes written since the last recording's end, until the server has read it
    with open(fifo, "wb", buffering=0) as out:
        started = time.monotonic()
        written = 0
        while True:
            if not pending and after is None and os.path.exists(queue):
                with open(queue, "rb") as recording:
                    pending = recording.read()
                os.rename(queue, queue + ".read")
            piece, pending = (pending[:PIECE], pending[PIECE:]) if pending else (b"", b"")
            out.write(piece.ljust(PIECE, b"\0"))
            if piece and not pending:
                after = 0
            elif after is not None:
                after += PIECE
            if after is not None and unread(out.fileno()) <= after:
                open(done, "w").close()
                after = None
            written += PIECE
            ahead = started + written / (RATE * 2) - time.monotonic()
            if ahead > 0:
                time.sleep(ahead)


try:
    main()
except BrokenPipeError:
    pass
