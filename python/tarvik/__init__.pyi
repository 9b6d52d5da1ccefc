# Type stubs of the tarvik package, for editors and type checkers.
from typing import Any, Dict, Iterable, Iterator, List, Optional, Sequence, Tuple, Union

import numpy as np
import numpy.typing as npt

__version__: str
KINDS: Tuple[str, ...]
PATTERNS: Tuple[str, ...]
KERNELS: Tuple[str, ...]

_Frame = Union[npt.NDArray[np.uint8], npt.NDArray[np.uint16], bytes, bytearray, memoryview]
_Pattern = Union[str, int, None]
_Gains = Sequence[float]

def convert(frame: _Frame, kind: str, *, bayer: _Pattern = ..., kernel: str = ...,
            gains: _Gains = ..., data_bits: int = ..., threads: int = ...,
            out: Optional[npt.NDArray[Any]] = ..., order: str = ..., depth: int = ...,
            width: Optional[int] = ..., height: Optional[int] = ...) -> npt.NDArray[Any]: ...

class Converter:
    kind: str
    width: int
    height: int
    bayer: Optional[str]
    kernel: str
    gains: Tuple[float, float, float]
    data_bits: int
    threads: int
    order: str
    def __init__(self, kind: str, width: int, height: int, *, bayer: _Pattern = ...,
                 kernel: str = ..., gains: _Gains = ..., data_bits: int = ...,
                 threads: int = ..., order: str = ...) -> None: ...
    def convert(self, frame: _Frame,
                out: Optional[npt.NDArray[np.uint8]] = ...) -> npt.NDArray[np.uint8]: ...
    def one_push(self, frames: Iterable[_Frame]) -> Tuple[float, float, float]: ...

class Recording:
    kind: str
    width: int
    height: int
    frame_rate: float
    complete: bool
    path: str
    timestamps: npt.NDArray[np.int64]
    settings: Dict[str, Any]
    def __init__(self, path: Any) -> None: ...
    def __len__(self) -> int: ...
    def __getitem__(self, index: int) -> npt.NDArray[Any]: ...
    def __iter__(self) -> Iterator[npt.NDArray[Any]]: ...

class RecordingWriter:
    frames: int
    path: str
    def __init__(self, path: str, kind: str, width: int, height: int, *,
                 frame_rate: float = ..., data_bits: Optional[int] = ...,
                 bayer: _Pattern = ..., kernel: str = ..., gains: _Gains = ...) -> None: ...
    def write(self, frame: _Frame, timestamp: Optional[int] = ...) -> None: ...
    def close(self) -> None: ...
    def __enter__(self) -> "RecordingWriter": ...
    def __exit__(self, *args: Any) -> None: ...

class SimCamera:
    modes: List[Tuple[str, int, int]]
    profile: str
    kind: str
    width: int
    height: int
    frame_rate: float
    bayer: Optional[str]
    frame_number: int
    def __init__(self, profile: str = ..., *, kind: Optional[str] = ...,
                 width: Optional[int] = ..., height: Optional[int] = ...) -> None: ...
    def read(self) -> npt.NDArray[Any]: ...
    def __iter__(self) -> "SimCamera": ...
    def __next__(self) -> npt.NDArray[Any]: ...
