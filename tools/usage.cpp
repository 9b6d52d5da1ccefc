/*
 * Supplies the help text of tarvik-convert as one fixed string. Nothing in it is derived from the
 * code that reads or applies the options, so a changed option, default or range has to be repeated
 * here by hand. It runs from the ways to call the tool through the options and the layout of input
 * frames to the forms of output and what a finished or failed run leaves behind.
 */
#include "options.h"

namespace tarvik {

// Several statements mirror tools/run.cpp and have to change with it. The gains line is the one
// PrintFinalLine writes, on standard error when OUTPUT is -. --depth 16 is refused there without
// Y160 and --bayer, with --one-push, and for pattern or kernel numbers the demosaic does not take.
// A NAME.json output prints no gains line because RunConversion returns through WriteRecording
// before it reaches the converter.
std::string UsageText() {
  // A raw string: line breaks, quotes and backslashes stand as typed, and the text starts right
  // behind the opening parenthesis so that no blank line comes first. A closing parenthesis
  // directly followed by a double quote would end it early. The figures in it can be checked: a
  // Y422 frame of 3x100 is 3 * 2 * 100 = 600 bytes, a Y411 row of 3 pixels is 4.5 rounded down to
  // 4, a BGR24 row of 3 pixels is 9 bytes padded to 12, and 2000 ms at 30 fps are 60 frames.
  return R"(Usage: tarvik-convert --kind K --size WxH [options] INPUT OUTPUT
       tarvik-convert [options] NAME.json OUTPUT
       tarvik-convert --demo OUT.png [--kernel K] [--gains R,G,B] [--one-push]
       tarvik-convert --help

Converts recorded raw camera frames to bottom-up BGR24 frames with the conversion core,
one converter for the whole run, so settings and a one-push white balance carry from frame to
frame as in one filter object.

Options:
  --kind K             input kind: Y411 Y422 Y444 Y800 Y160 RGB24
  --size WxH           frame size in pixels, e.g. 640x480
  --stride N           bytes from the start of one input row to the next, for rows padded
                       after their pixels (default: rows packed, as a camera sends them)
  --bayer P            demosaic the Bayer mosaic (Y800, Y160); P is the pattern of the even
                       and odd rows: GB/RG BG/GR RG/GB GR/BG, or 0..3
  --kernel K           demosaic kernel: 3x3 (bilinear, the default), 5x5 (gradient-corrected)
                       or directional (edge-directed, the best quality)
  --gains R,G,B        red, green, blue gains in hundredths (default 100,100,100)
  --data-bits N        significant bits of Y160 samples: 10 12 14 16 (default 10)
  --one-push           start a one-push white balance before the first frame
  --fps N              frame rate of the recording (default 30): frame n is converted n frame
                       intervals after the start, so a one-push request times out after
                       2000 ms worth of frames (60 at 30 fps)
  --threads N          convert each frame on N threads, 1..64 (default: the machine's cores;
                       small frames use one)
  --depth N            bits per output channel: 8 (default) or 16; 16 demosaics a Y160
                       mosaic (--bayer) at its full data bits into .raw or .png output
  --kernel-number N    set the kernel setting to any integer (1 = 3x3, 2 = 5x5,
                       3 = directional)
  --pattern-number N   set the pattern setting to any integer and switch Bayer on
  --demo OUT           convert the built-in 320x240 RG/GB sample mosaic (3x3 kernel unless --kernel)
  --help               this text

INPUT is a raw file of whole frames back to back, or - for standard input. A frame is H rows
top row first (RGB24: bottom row first), each row W pixels of 1.5 (Y411, rounded down), 2 (Y422,
Y160, big-endian samples), 3 (Y444, RGB24) or 1 (Y800) bytes, the rows packed: a Y422 frame
of 3x100 is 600 bytes. With --stride N every row, the last one too, takes N bytes. A frame of
another length is refused, and the message gives the length expected.
A file ending in .pgm (binary P5, maxval 255) or .png (8-bit greyscale only) is one Y800 frame
of its own size; --kind and --size may then be omitted, and must match the image when given.
A recording's NAME.json (with its frames in NAME.raw beside it) gives the kind, size, row
stride, data bits, Bayer pattern, kernel, gains and frame rate: --kind, --size and --stride may
be omitted and must agree with it when given; --bayer, --kernel, --gains, --data-bits and --fps
win over what was recorded. An interrupted recording converts the frames its NAME.json names.

OUTPUT by extension:
  .raw or -            the converted frames concatenated, exactly as the converter produces
                       them (bottom-up BGR24, rows padded to a multiple of 4 bytes);
                       - writes to standard output
  .bmp                 24-bit Windows bitmap
  .png                 PNG, RGB, top row first
  With --depth 16:
  .raw or -            bottom-up frames of blue, green, red 16-bit little-endian samples in
                       the mosaic's scale (0 .. 2^data-bits - 1), rows 6*W bytes, no padding
  .png                 PNG, 16-bit RGB, top row first, the samples shifted up to 16 bits
                       (the data bits recorded as significant bits); no one-push
  With several frames, .bmp and .png outputs get a 4-digit frame number counted from 1
  before the extension: out.png becomes out-0001.png, out-0002.png, ...
  NAME.json            a recording: the input frames as they are, not converted, in NAME.raw,
                       their time stamps (frame n at n/fps seconds) in NAME.idx, and in
                       NAME.json the kind, size, row stride, data bits, Bayer pattern, kernel,
                       gains and --fps; no gains line is printed. The simulated camera plays
                       it back, and it converts as any recording

Outputs appear only when the whole run succeeds. After the last frame one line is printed,
  gains R,G,B onepush F
the final gain settings and one-push flag; on standard error instead when OUTPUT is -.
A problem (a broken pipe and the file-size limit included) is reported in one line on standard
error with exit status 1. A failed run, or one ended by SIGINT, SIGTERM, SIGHUP or SIGQUIT,
leaves no OUTPUT file behind and every older file of the same names as it was (frames already
sent to standard output stay sent).
PNG input in colour or with 16 bits is refused, not converted to grey.
)";
}

}  // namespace tarvik
