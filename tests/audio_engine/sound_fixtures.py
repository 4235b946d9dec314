"""Makes the stream tests' sounds: Ogg files encoded by oggenc from sox-made tones, their oggdec decodings as
the reference samples, and WAV files written by the wave module, some patched into the faults the header
reader must name."""
import math
import os
import struct
import subprocess
import sys
import wave

out = sys.argv[1]
os.makedirs(out, exist_ok=True)


def path(name):
    return os.path.join(out, name)


def ogg(name, rate, channels, seconds):
    # A chord of sines per channel plus a little noise, so every channel carries its own signal.
    wav = path(name + ".src.wav")
    tones = []
    for c in range(channels):
        tones += ["sine", str(220 * (c + 1)), "sine", str(330 + 110 * c)]
    subprocess.run(["sox", "-n", "-r", str(rate), "-c", "1", "-b", "16", path(name + ".m.wav"), "synth",
                    str(seconds)] + tones[:2] + ["gain", "-6"], check=True)
    subprocess.run(["sox", "-n", "-r", str(rate), "-c", str(channels), "-b", "16", wav, "synth", str(seconds)]
                   + tones + ["gain", "-8"] if channels > 1 else
                   ["sox", path(name + ".m.wav"), wav], check=True)
    subprocess.run(["oggenc", "-Q", "-q", "6", "-o", path(name + ".ogg"), wav], check=True)
    subprocess.run(["oggdec", "-Q", "-R", "-b", "16", "-e", "0", "-s", "1", "-o", path(name + ".ref"),
                    path(name + ".ogg")], check=True)
    os.remove(wav)
    os.remove(path(name + ".m.wav"))


ogg("mono44", 44100, 1, 1.5)
ogg("stereo48", 48000, 2, 1.0)
ogg("six", 44100, 6, 0.2)
ogg("three", 44100, 3, 0.2)


def pcm_wav(name, rate, channels, width, frames=64):
    with wave.open(path(name), "wb") as w:
        w.setnchannels(channels)
        w.setsampwidth(width)
        w.setframerate(rate)
        w.writeframes(bytes((i * 7) & 0xFF for i in range(frames * channels * width)))


pcm_wav("plain.wav", 44100, 2, 2)
pcm_wav("bits24.wav", 44100, 2, 3)
pcm_wav("rate96k.wav", 96000, 2, 2)
pcm_wav("three.wav", 44100, 3, 2)

with open(path("plain.wav"), "rb") as f:
    plain = f.read()
riff, fmt, data = plain[:12], plain[12:36], plain[36:]
assert fmt[:4] == b"fmt " and data[:4] == b"data"


def write(name, body):
    with open(path(name), "wb") as f:
        f.write(body[:4] + struct.pack("<I", len(body) - 8) + body[8:])


# The fmt chunk of a PCM header with its extra-size word: 18 bytes.
write("fmt18.wav", riff + b"fmt " + struct.pack("<I", 18) + fmt[8:] + b"\0\0" + data)
# An odd-sized LIST chunk (and its pad byte) between fmt and data.
write("oddlist.wav", riff + fmt + b"LIST" + struct.pack("<I", 5) + b"INFO!" + b"\0" + data)
bad = bytearray(plain)
struct.pack_into("<I", bad, 28, struct.unpack_from("<I", bad, 28)[0] + 1)
write("byterate.wav", bytes(bad))
with open(path("short8.wav"), "wb") as f:
    f.write(plain[:8])
write("datafirst.wav", riff + data + fmt)
# A LIST chunk after the data chunk: a stream plays the data chunk's frames only.
write("listafter.wav", riff + fmt + data + b"LIST" + struct.pack("<I", 4) + b"INFO")

# A 1 kHz tone and its exact negation (48 kHz, 16-bit mono, half a second at half scale): played together in
# step they cancel to silence.
tone = [int(round(16384 * math.sin(2 * math.pi * 1000 * i / 48000))) for i in range(24000)]
for name, samples in (("tone.wav", tone), ("tone_neg.wav", [-s for s in tone])):
    with wave.open(path(name), "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(48000)
        w.writeframes(struct.pack("<%dh" % len(samples), *samples))
