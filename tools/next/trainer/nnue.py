"""tarnwick-next's evaluation network: data shards, features, the model, its integer form.

Everything the engine computes is mirrored here: the feature index of a man, the output
bucket, and the integer forward pass of a quantised net (forward_quantised), which must give
the engine's evaluation to the centipawn. The C++ loader (loader/features.cpp) computes the
same features; the king-bucket ones (king_buckets 4 or 8) are the trainer's only so far.
"""
import os
import struct

import numpy as np

INPUTS = 768
OUTPUT_BUCKETS = 8
QA = 127
QB = 128
OUTPUT_WEIGHT_LIMIT = 255
SCALE = 400
EVAL_LIMIT = 12000
FT_LIMIT = 4.0  # first-layer weights and biases, in units of QA: 33 rows stay inside an int16
OUT_LIMIT = OUTPUT_WEIGHT_LIMIT / QB  # output weights: what the engine's overflow bound allows

DATA_MAGIC = b"TWNKDATA"
DATA_VERSION = 1
RECORD_SIZE = 32
NET_MAGIC = b"TWNKNNUE"
NET_VERSION = 1
NET_HEADER = 24

RECORD_DTYPE = np.dtype([
    ("occupancy", "<u8"),
    ("pieces", "u1", (16,)),
    ("score", "<i2"),
    ("stm", "u1"),
    ("result", "u1"),
    ("castling", "u1"),
    ("ep", "u1"),
    ("halfmove", "u1"),
    ("ply", "u1"),
])
assert RECORD_DTYPE.itemsize == RECORD_SIZE


# King buckets: the viewer's king square, the board mirrored by file so that the king is on
# files a-d, picks one of B copies of the 768 inputs. Rows are ranks from the viewer's back rank,
# columns files a-d.
KING_BUCKET_LAYOUTS = {
    4: [[0, 0, 1, 1], [2, 2, 2, 2]] + [[3, 3, 3, 3]] * 6,
    8: [[0, 1, 2, 3], [4, 4, 5, 5], [6, 6, 6, 6]] + [[7, 7, 7, 7]] * 5,
}


def king_bucket_table(king_buckets):
    """The bucket of each square (viewer's orientation) for the king standing there."""
    table = np.zeros(64, dtype=np.int64)
    if king_buckets:
        layout = KING_BUCKET_LAYOUTS[king_buckets]
        for sq in range(64):
            f = sq & 7
            table[sq] = layout[sq >> 3][min(f, 7 - f)]
    return table


def inputs_of(king_buckets):
    return INPUTS * (king_buckets if king_buckets else 1)


def architecture_id(hidden, king_buckets=0):
    """The engine's id (0x0001xxxx) for the plain inputs; 0x0002BHHH for king buckets, which
    only the trainer reads so far."""
    if king_buckets:
        return 0x00020000 | (king_buckets << 12) | hidden
    return 0x00010000 | hidden


def parse_architecture(arch):
    """(hidden, king_buckets) of an architecture id; ValueError for an unknown one."""
    if arch >> 16 == 1:
        return arch & 0xFFFF, 0
    if arch >> 16 == 2 and (arch >> 12) & 0xF in KING_BUCKET_LAYOUTS:
        return arch & 0xFFF, (arch >> 12) & 0xF
    raise ValueError(f"unknown architecture {arch:#x}")


def checksum(data):
    """FNV-1a, 32 bits, as the engine computes it."""
    h = 2166136261
    arr = np.frombuffer(data, dtype=np.uint8)
    # Sequential by nature; chunked through Python ints is fast enough for a few megabytes.
    for b in arr.tobytes():
        h = ((h ^ b) * 16777619) & 0xFFFFFFFF
    return h


# ---------------------------------------------------------------------------------------------
# Data shards


def read_shard(path):
    """The records of one shard (a read-only memory map), after checking its header."""
    with open(path, "rb") as f:
        header = f.read(16)
    if len(header) < 16 or header[:8] != DATA_MAGIC:
        raise ValueError(f"{path}: not a data shard")
    version, size = struct.unpack("<II", header[8:16])
    if version != DATA_VERSION or size != RECORD_SIZE:
        raise ValueError(f"{path}: shard version {version}, record size {size}; expected {DATA_VERSION}, {RECORD_SIZE}")
    count = (os.path.getsize(path) - 16) // RECORD_SIZE
    if count == 0:
        return np.zeros(0, dtype=RECORD_DTYPE)
    return np.memmap(path, dtype=RECORD_DTYPE, mode="r", offset=16, shape=(count,))


def write_shard(path, records):
    with open(path, "wb") as f:
        f.write(DATA_MAGIC + struct.pack("<II", DATA_VERSION, RECORD_SIZE))
        f.write(np.ascontiguousarray(records, dtype=RECORD_DTYPE).tobytes())


PIECE_LETTERS = "PNBRQKpnbrqk"


def record_from_fen(fen, score=0, result=1):
    """One record of a position given as FEN (score from the side to move, result from White)."""
    parts = fen.split()
    rec = np.zeros((), dtype=RECORD_DTYPE)
    men = {}
    for r, row in enumerate(parts[0].split("/")):
        rank = 7 - r
        file = 0
        for ch in row:
            if ch.isdigit():
                file += int(ch)
            else:
                men[rank * 8 + file] = PIECE_LETTERS.index(ch)
                file += 1
    occ = 0
    codes = []
    for sq in sorted(men):
        occ |= 1 << sq
        codes.append(men[sq])
    packed = np.zeros(16, dtype=np.uint8)
    for i, c in enumerate(codes):
        packed[i // 2] |= c << (4 * (i % 2))
    rec["occupancy"] = occ
    rec["pieces"] = packed
    rec["score"] = score
    rec["stm"] = 0 if parts[1] == "w" else 1
    rec["result"] = result
    rec["ep"] = 64
    return rec


def decode(batch, king_buckets=0):
    """Features of a batch of records, vectorised.

    Returns (us, them, offsets, stm, bucket, valid): us/them are the flat feature indices of
    every man seen from the side to move and from the other side, offsets the start of each
    record's men in them (for EmbeddingBag); records with an impossible piece code are marked
    invalid (their men are still listed, so offsets stay aligned).
    """
    occ = batch["occupancy"].astype(np.uint64)
    bits = ((occ[:, None] >> np.arange(64, dtype=np.uint64)[None, :]) & np.uint64(1)).astype(bool)
    rows, squares = np.nonzero(bits)
    counts = bits.sum(axis=1)
    offsets = np.zeros(len(batch), dtype=np.int64)
    np.cumsum(counts[:-1], out=offsets[1:])
    index = np.arange(len(rows)) - offsets[rows]
    index = np.minimum(index, 31)
    nibbles = batch["pieces"][rows, index // 2] >> (4 * (index % 2)).astype(np.uint8)
    code = (nibbles & 15).astype(np.int64)
    bad = np.zeros(len(batch), dtype=bool)
    np.logical_or.at(bad, rows, code >= 12)
    valid = ~bad & (counts <= 32) & (counts >= 2) & (batch["stm"] <= 1) & (batch["result"] <= 2)
    code = np.minimum(code, 11)
    colour = code // 6
    ptype = code - 6 * colour
    sq = squares.astype(np.int64)
    white_sq, black_sq = sq, sq ^ 56
    white_base = black_base = 0
    if king_buckets:
        table = king_bucket_table(king_buckets)
        kings = np.zeros((len(batch), 2), dtype=np.int64)
        is_king = ptype == 5
        kings[rows[is_king], colour[is_king]] = sq[is_king]
        wk, bk = kings[:, 0], kings[:, 1] ^ 56  # each in its viewer's orientation
        white_sq = white_sq ^ np.where((wk & 7) >= 4, 7, 0)[rows]
        black_sq = black_sq ^ np.where((bk & 7) >= 4, 7, 0)[rows]
        white_base = INPUTS * table[wk][rows]
        black_base = INPUTS * table[bk][rows]
    white_view = white_base + np.where(colour != 0, 384, 0) + ptype * 64 + white_sq
    black_view = black_base + np.where(colour != 1, 384, 0) + ptype * 64 + black_sq
    stm = batch["stm"].astype(np.int64)
    black_to_move = stm[rows] == 1
    us = np.where(black_to_move, black_view, white_view)
    them = np.where(black_to_move, white_view, black_view)
    bucket = np.clip((counts - 2) // 4, 0, OUTPUT_BUCKETS - 1)
    return us, them, offsets, stm, bucket, valid


def features_of_fen(fen, king_buckets=0):
    """The feature lists (White's view, Black's view) of a position, sorted, for comparisons."""
    rec = record_from_fen(fen).reshape(1)
    us, them, _, stm, _, _ = decode(rec, king_buckets)
    white, black = (us, them) if stm[0] == 0 else (them, us)
    return sorted(white.tolist()), sorted(black.tolist())


# ---------------------------------------------------------------------------------------------
# Quantised net


class QuantisedNet:
    def __init__(self, hidden, ft_bias, ft_weight, out_weight, out_bias, king_buckets=0):
        self.hidden = hidden
        self.king_buckets = king_buckets
        self.ft_bias = ft_bias.astype(np.int16)
        self.ft_weight = ft_weight.astype(np.int16)
        self.out_weight = out_weight.astype(np.int16)
        self.out_bias = out_bias.astype(np.int32)

    def payload(self):
        return (self.ft_bias.astype("<i2").tobytes() + self.ft_weight.astype("<i2").tobytes() +
                self.out_weight.astype("<i2").tobytes() + self.out_bias.astype("<i4").tobytes())

    def write(self, path):
        payload = self.payload()
        header = NET_MAGIC + struct.pack("<IIII", NET_VERSION, architecture_id(self.hidden, self.king_buckets), len(payload),
                                         checksum(payload))
        with open(path, "wb") as f:
            f.write(header + payload)

    @staticmethod
    def read(path):
        with open(path, "rb") as f:
            data = f.read()
        if data[:8] != NET_MAGIC:
            raise ValueError("not a net file")
        version, arch, size, check = struct.unpack("<IIII", data[8:24])
        payload = data[24:]
        if version != NET_VERSION or len(payload) != size or checksum(payload) != check:
            raise ValueError("damaged net file")
        hidden, king_buckets = parse_architecture(arch)
        h, n = hidden, inputs_of(king_buckets)
        if size != 2 * (h + n * h + OUTPUT_BUCKETS * 2 * h) + 4 * OUTPUT_BUCKETS:
            raise ValueError("net file of the wrong size for its architecture")
        a = np.frombuffer(payload, dtype="<i2", count=h + n * h + OUTPUT_BUCKETS * 2 * h)
        ft_bias = a[:h]
        ft_weight = a[h:h + n * h].reshape(n, h)
        out_weight = a[h + n * h:].reshape(OUTPUT_BUCKETS, 2 * h)
        out_bias = np.frombuffer(payload, dtype="<i4", offset=2 * len(a), count=OUTPUT_BUCKETS)
        return QuantisedNet(hidden, ft_bias, ft_weight, out_weight, out_bias, king_buckets)


def trunc_div(a, b):
    """Integer division rounding toward zero, as C++ divides."""
    q = np.abs(a) // b
    return np.where(a < 0, -q, q)


def forward_quantised(net, records):
    """The engine's integer evaluation of each record, from the side to move (numpy int64)."""
    us, them, offsets, _, bucket, _ = decode(records, net.king_buckets)
    n = len(records)
    ends = np.append(offsets[1:], len(us))
    out = np.zeros(n, dtype=np.int64)
    wt = net.ft_weight.astype(np.int64)
    for i in range(n):
        total = 0
        for view, w_half in ((us, 0), (them, 1)):
            acc = net.ft_bias.astype(np.int64) + wt[view[offsets[i]:ends[i]]].sum(axis=0)
            acc = ((acc + 32768) % 65536) - 32768  # the engine keeps int16 sums
            c = np.clip(acc, 0, QA)
            w = net.out_weight[bucket[i], w_half * net.hidden:(w_half + 1) * net.hidden].astype(np.int64)
            total += int((c * w * c).sum())
        s = int(trunc_div(np.int64(total), QA)) + int(net.out_bias[bucket[i]])
        cp = int(trunc_div(np.int64(s * SCALE), QA * QB))
        out[i] = max(-EVAL_LIMIT, min(EVAL_LIMIT, cp))
    return out
