# A second, independent transcription of the engine's arithmetic rules in
# Python (binary64 arithmetic, explicit rounding to binary32 at every store).
# Usage: reference_mfcc.py TOVIK RECORDING.wav SCRATCH_DIR [EMULATOR WORD...]
# Runs "TOVIK RECORDING.wav SCRATCH_DIR/check.mfc -s" (after the emulator's
# words, for a cross build's Tovik) and compares the bytes of that feature
# file with the ones computed here; exit status 0 when equal.
import math, os, struct, subprocess, sys

f32 = lambda x: struct.unpack("<f", struct.pack("<f", x))[0]
def wp(a, b):
    fa, fb = f32(a), f32(b)
    return f32(0.54 - 0.46 * math.cos(6.283185307179586 * fa / fb))
def f2m(f): return f32(2595.037 * math.log10(1.0 + f / 700.0))
def m2f(m): return f32(700.0 * (math.pow(10.0, m / 2595.037) - 1.0))
def rev(i, bits):
    r = 0
    for _ in range(bits): r = r * 2 + i % 2; i //= 2
    return r
def fft(src):
    n = len(src); bits = n.bit_length() - 1
    re = [0.0] * n; im = [0.0] * n
    for i in range(n): re[rev(i, bits)] = src[i]
    block = 2
    while block <= n:
        half = block // 2
        d = f32(6.283185 / block); s = f32(math.sin(d / 2)); al = f32(2 * s * s); be = f32(math.sin(d))
        for i in range(0, n, block):
            wr, wi = 1.0, 0.0
            for m in range(half):
                k = i + m; kk = k + half
                tr = f32(wr * re[kk] - wi * im[kk]); ti = f32(wi * re[kk] + wr * im[kk])
                re[kk] = f32(re[k] - tr); im[kk] = f32(im[k] - ti)
                re[k] = f32(re[k] + tr); im[k] = f32(im[k] + ti)
                t = f32(al * wr + be * wi); wi = f32(wi - (al * wi - be * wr)); wr = f32(wr - t)
        block *= 2
    return re, im
def idct(x):
    N = len(x); nf = f32(N); out = []
    for i in range(N):
        c = f32((i + 0.5) / nf); o = 0.0
        for j in range(N): o = f32(math.cos(j * 3.141592653589793 * c) * x[j] + o)
        out.append(f32(o * (2.0 / N)))
    return out
tovik, recording, scratch = sys.argv[1:4]
emulator = sys.argv[4:]
data = open(recording, 'rb').read()
fmt = struct.unpack_from('<I', data, 16)[0]
size = struct.unpack_from('<I', data, fmt + 24)[0] // 2
start = fmt + 28
N = size
samples = list(struct.unpack_from('<%dh' % N, data, start))
n = 512; h = 256
F = -(-N // h) - 1
ny = 22050 // 2; top = f2m(f32(ny)); width = f32(top / 14 * 2)
filters = []
for i in range(13):
    ms = f32(i * (width / 2)); me = f32(i * (width / 2) + width)
    lo = f32(m2f(ms) / ny * n / 2); hi = f32(m2f(me) / ny * n / 2)
    first, last = int(math.floor(lo)), int(math.floor(hi))
    w = [0.0] * 256
    for k in range(first, last): w[k] = wp(k - first, last - first)
    filters.append(w)
out = b'MFCC' + struct.pack('<II', F, 12)
for f in range(F):
    frame = [(samples[f * h + j] if f * h + j < N else 0) for j in range(n)]
    sig = [f32(wp(j, n) * f32(frame[j] / 65535.0)) for j in range(n)]
    re, im = fft(sig)
    le = []
    for j in range(13):
        e = 0.0
        for k in range(256):
            p = f32(re[k] * re[k] + im[k] * im[k]); e = f32(filters[j][k] * p + e)
        le.append(f32(math.log10(e)) if e > 0 else -math.inf)
    cep = idct(le)
    for k in range(1, 13):
        c = cep[k]
        if math.isnan(c) or math.isinf(c): v = -32768
        else:
            v = math.trunc(c * 8192.0)
            if v < -32768 or v > 32767: v = -32768
        out += struct.pack('<h', v)
engine_file = os.path.join(scratch, 'check.mfc')
run = subprocess.run([*emulator, tovik, recording, engine_file, '-s'], stdout=subprocess.DEVNULL, stdin=subprocess.DEVNULL)
if run.returncode != 255:   # -1, the engine's normal end
    print('Tovik ended with status %d' % run.returncode)
    sys.exit(1)
engine = open(engine_file, 'rb').read()
os.remove(engine_file)
if engine != out:
    first = next((i for i in range(min(len(engine), len(out))) if engine[i] != out[i]), min(len(engine), len(out)))
    print('feature files differ: %d vs %d bytes, first difference at byte %d' % (len(engine), len(out), first))
    sys.exit(1)
print('same %d bytes' % len(out))
