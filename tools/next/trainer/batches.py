"""Batches of training positions from the C++ loader (libnext_loader.so, tools/next/trainer/loader/)
through ctypes: game files and old shards, filtered, shuffled, as feature indices."""
import ctypes
import os

import numpy as np

ROOT = os.path.abspath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", ".."))


class _Options(ctypes.Structure):
    _fields_ = [("threads", ctypes.c_int32), ("batchSize", ctypes.c_int32), ("shuffleBuffer", ctypes.c_int64),
                ("seed", ctypes.c_uint64), ("shuffleFiles", ctypes.c_int32), ("skipInCheck", ctypes.c_int32),
                ("skipNoisy", ctypes.c_int32), ("minPly", ctypes.c_int32), ("scoreLimit", ctypes.c_int32),
                ("kingBuckets", ctypes.c_int32), ("holdoutPermille", ctypes.c_int32), ("heldOutPart", ctypes.c_int32),
                ("wantRecords", ctypes.c_int32), ("wantTranspose", ctypes.c_int32)]


class _Batch(ctypes.Structure):
    _fields_ = [("size", ctypes.c_int64), ("features", ctypes.c_int64), ("us", ctypes.POINTER(ctypes.c_int64)),
                ("them", ctypes.POINTER(ctypes.c_int64)), ("offsets", ctypes.POINTER(ctypes.c_int64)),
                ("transposeStart", ctypes.POINTER(ctypes.c_int64)), ("transposeRows", ctypes.POINTER(ctypes.c_int64)),
                ("bucket", ctypes.POINTER(ctypes.c_int64)), ("score", ctypes.POINTER(ctypes.c_float)),
                ("result", ctypes.POINTER(ctypes.c_float)), ("records", ctypes.POINTER(ctypes.c_uint8)),
                ("epoch", ctypes.c_int64), ("epochRead", ctypes.c_int64)]


STAT_FIELDS = ["files", "filesRefused", "games", "read", "kept", "otherPart", "early", "inCheck", "noisy", "extreme"]


class _Stats(ctypes.Structure):
    _fields_ = [(name, ctypes.c_uint64) for name in STAT_FIELDS]


def find_library(path=None):
    """The loader named, else $NEXT_LOADER, else build/x64's; None when there is none."""
    for candidate in (path, os.environ.get("NEXT_LOADER"), os.path.join(ROOT, "build", "x64", "libnext_loader.so")):
        if candidate and os.path.isfile(candidate):
            return candidate
    return None


_libraries = {}


def _library(path):
    if path not in _libraries:
        lib = ctypes.CDLL(path)
        lib.nl_open.restype = ctypes.c_void_p
        lib.nl_open.argtypes = [ctypes.POINTER(ctypes.c_char_p), ctypes.c_int32, ctypes.POINTER(_Options),
                                ctypes.c_char_p, ctypes.c_int32]
        lib.nl_next.restype = ctypes.c_int32
        lib.nl_next.argtypes = [ctypes.c_void_p, ctypes.POINTER(_Batch), ctypes.POINTER(_Stats)]
        lib.nl_stored_positions.restype = ctypes.c_int64
        lib.nl_stored_positions.argtypes = [ctypes.c_void_p]
        lib.nl_inputs.restype = ctypes.c_int32
        lib.nl_inputs.argtypes = [ctypes.c_int32]
        lib.nl_close.restype = None
        lib.nl_close.argtypes = [ctypes.c_void_p]
        _libraries[path] = lib
    return _libraries[path]


class Batch:
    """One batch as numpy arrays over the loader's memory: valid until the loader's next batch."""

    def __init__(self, b, records, inputs):
        n, f = b.size, b.features
        self.size = n
        self.us = np.ctypeslib.as_array(b.us, shape=(f,))
        self.them = np.ctypeslib.as_array(b.them, shape=(f,))
        self.offsets = np.ctypeslib.as_array(b.offsets, shape=(n,))
        self.bucket = np.ctypeslib.as_array(b.bucket, shape=(n,))
        self.score = np.ctypeslib.as_array(b.score, shape=(n,))
        self.result = np.ctypeslib.as_array(b.result, shape=(n,))
        self.records = np.ctypeslib.as_array(b.records, shape=(n * 32,)) if records and n else None
        self.inputs = inputs
        if b.transposeStart:
            self.transpose_start = np.ctypeslib.as_array(b.transposeStart, shape=(inputs + 1,))
            self.transpose_rows = np.ctypeslib.as_array(b.transposeRows, shape=(2 * f,))
        else:
            self.transpose_start = self.transpose_rows = None
        self.epoch = b.epoch
        self.epoch_read = b.epochRead


class Loader:
    """Passes over the files: each pass() yields its batches and then leaves its counts in
    last_stats (a dict of STAT_FIELDS)."""

    def __init__(self, paths, library=None, threads=2, batch=16384, shuffle_buffer=1 << 20, seed=1,
                 shuffle_files=True, skip_in_check=True, skip_noisy=True, min_ply=16, score_limit=10000,
                 king_buckets=0, holdout_permille=0, held_out_part=False, records=False, transpose=False):
        path = find_library(library)
        if path is None:
            raise FileNotFoundError("no libnext_loader.so (build it: cmake --build build/x64 --target next_loader)")
        self.lib = _library(path)
        self.records = records
        options = _Options(threads, batch, shuffle_buffer, seed, int(shuffle_files), int(skip_in_check),
                           int(skip_noisy), min_ply, score_limit, king_buckets, holdout_permille, int(held_out_part),
                           int(records), int(transpose))
        names = (ctypes.c_char_p * len(paths))(*[os.fsencode(p) for p in paths])
        error = ctypes.create_string_buffer(1024)
        self.handle = self.lib.nl_open(names, len(paths), ctypes.byref(options), error, len(error))
        if not self.handle:
            raise ValueError(error.value.decode(errors="replace"))
        self.stored = self.lib.nl_stored_positions(self.handle)
        self.inputs = self.lib.nl_inputs(king_buckets)
        self.last_stats = None

    def passes(self):
        """Batches of one pass over the files."""
        b, s = _Batch(), _Stats()
        while True:
            got = self.lib.nl_next(self.handle, ctypes.byref(b), ctypes.byref(s))
            if got == 1:
                yield Batch(b, self.records, self.inputs)
            elif got == 0:
                self.last_stats = {name: getattr(s, name) for name in STAT_FIELDS}
                return
            else:
                raise RuntimeError("the loader is closed")

    def close(self):
        if self.handle:
            self.lib.nl_close(self.handle)
            self.handle = None

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()

    def __del__(self):
        try:
            self.close()
        except Exception:
            pass


def inputs_of(king_buckets, library=None):
    path = find_library(library)
    return _library(path).nl_inputs(king_buckets) if path else None
