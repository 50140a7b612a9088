"""The training step's arithmetic in C++ (loader/net_kernels.cpp, in libnext_loader.so) as
PyTorch autograd functions: the first layer alone, or the whole net (first layer, squared
clipped ReLU, each position's output neuron) in one forward and one backward call. They give
the plain PyTorch formulation's numbers to float rounding; the tests check it."""
import ctypes

import numpy as np
import torch

import batches


class _Shape(ctypes.Structure):
    _fields_ = [("size", ctypes.c_int64), ("features", ctypes.c_int64), ("inputs", ctypes.c_int64),
                ("hidden", ctypes.c_int64), ("threads", ctypes.c_int32)]


def _pointer(x):
    if isinstance(x, torch.Tensor):
        return ctypes.c_void_p(x.data_ptr())
    return ctypes.c_void_p(x.ctypes.data)


def _int64(x):
    """Contiguous int64 indices, as numpy (the loader's own memory is used as it is)."""
    if isinstance(x, torch.Tensor):
        x = x.numpy()
    return np.ascontiguousarray(x, dtype=np.int64)


class Kernels:
    """The library's kernels, on `threads` threads."""

    def __init__(self, library=None, threads=1):
        path = batches.find_library(library)
        if path is None:
            raise FileNotFoundError("no libnext_loader.so (build it: cmake --build build/x64 --target next_loader)")
        self.lib = ctypes.CDLL(path)
        p, s = ctypes.c_void_p, ctypes.POINTER(_Shape)
        for name, count in (("nl_ft_forward", 7), ("nl_ft_backward", 7), ("nl_net_forward", 10),
                            ("nl_net_backward", 13)):
            f = getattr(self.lib, name)
            f.restype = ctypes.c_int32
            f.argtypes = [s] + [p] * (count - 1)
        self.threads = max(1, min(int(threads), 64))  # the library takes up to 256

    def batch(self, us, them, offsets, bucket, inputs, hidden):
        """A batch as the kernels take it (the buckets only for the whole net)."""
        us, them, offsets = _int64(us), _int64(them), _int64(offsets)
        bucket = _int64(bucket) if bucket is not None else np.zeros(len(offsets), dtype=np.int64)
        if len(us) != len(them) or len(offsets) != len(bucket):
            raise ValueError("a batch's views or positions disagree in length")
        shape = _Shape(len(offsets), len(us), inputs, hidden, self.threads)
        return _KernelBatch(self, shape, us, them, offsets, bucket)

    def call(self, name, *args):
        if getattr(self.lib, name)(*args) != 0:
            raise ValueError(f"{name}: a feature index or bucket out of range, or a bad shape")


class _KernelBatch:
    def __init__(self, kernels, shape, us, them, offsets, bucket):
        self.kernels, self.shape = kernels, shape
        self.arrays = (us, them, offsets, bucket)  # kept alive while the pointers are in use
        self.indices = [_pointer(a) for a in (us, them, offsets)]
        self.bucket = _pointer(bucket)


def _check(*tensors):
    for t in tensors:
        if t.dtype != torch.float32 or not t.is_contiguous():
            raise ValueError("the kernels take contiguous float32 tensors")


class FirstLayer(torch.autograd.Function):
    """[2 size, hidden]: each position's sums from the side to move's view, then the other's."""

    @staticmethod
    def forward(ctx, weight, bias, kb):
        _check(weight, bias)
        s = kb.shape
        acc = torch.empty(2 * s.size, s.hidden)
        kb.kernels.call("nl_ft_forward", ctypes.byref(s), _pointer(weight), _pointer(bias), *kb.indices, _pointer(acc))
        ctx.kb = kb
        return acc

    @staticmethod
    def backward(ctx, grad):
        kb = ctx.kb
        s = kb.shape
        grad = grad.contiguous()
        gw, gb = torch.empty(s.inputs, s.hidden), torch.empty(s.hidden)
        kb.kernels.call("nl_ft_backward", ctypes.byref(s), _pointer(grad), *kb.indices, _pointer(gw), _pointer(gb))
        return gw, gb, None


class WholeNet(torch.autograd.Function):
    """[size]: each position's output, in units of SCALE centipawns."""

    @staticmethod
    def forward(ctx, weight, bias, out_weight, out_bias, kb):
        _check(weight, bias, out_weight, out_bias)
        s = kb.shape
        out = torch.empty(s.size)
        kb.kernels.call("nl_net_forward", ctypes.byref(s), _pointer(weight), _pointer(bias), _pointer(out_weight),
                        _pointer(out_bias), *kb.indices, kb.bucket, _pointer(out))
        ctx.kb = kb
        # Saved so that autograd refuses a backward pass after the weights changed in place: the
        # backward pass works the first layer's sums out again from them.
        ctx.save_for_backward(weight, bias, out_weight)
        return out

    @staticmethod
    def backward(ctx, grad):
        weight, bias, out_weight = ctx.saved_tensors
        kb = ctx.kb
        s = kb.shape
        grad = grad.contiguous()
        gw, gb = torch.empty(s.inputs, s.hidden), torch.empty(s.hidden)
        gow, gob = torch.empty_like(out_weight), torch.empty(out_weight.shape[0])
        kb.kernels.call("nl_net_backward", ctypes.byref(s), _pointer(weight), _pointer(bias), _pointer(out_weight),
                        _pointer(grad), *kb.indices, kb.bucket, _pointer(gw), _pointer(gb), _pointer(gow), _pointer(gob))
        return gw, gb, gow, gob, None
