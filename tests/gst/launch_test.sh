#!/usr/bin/env bash
# The built plugin as users run it: from the build tree through GST_PLUGIN_PATH with
# gst-inspect-1.0 and gst-launch-1.0, and installed by cmake --install.
# Pipelines that must fail go through gst_run_pipeline: gst-launch-1.0 1.22 can quit its main
# loop before it runs it when an error comes early, and then waits for ever.
# Usage: launch_test.sh inspect|pipelines|install PLUGIN_DIR BUILD_DIR OUT_DIR RUN_PIPELINE
set -euo pipefail
what=$1 plugin_dir=$2 build_dir=$3 out=$4 run_pipeline=$5
mkdir -p "$out"
export GST_REGISTRY="$out/registry-$what.bin"  # not the user's registry
export GST_PLUGIN_PATH="$plugin_dir"
fail() { echo "FAIL: $*" >&2; exit 1; }
has() { grep -qF -- "$2" <<<"$1" || fail "'$2' missing from: ${1:0:2000}"; }

# The width and height in a PNG's header.
png_size() {
  [ "$(head -c 8 "$1" | od -An -tx1 | tr -d ' \n')" = 89504e470d0a1a0a ] || fail "$1 is no PNG"
  od -An -tu1 -j16 -N8 "$1" | awk '{ print $1*16777216+$2*65536+$3*256+$4 "x" $5*16777216+$6*65536+$7*256+$8 }'
}

case "$what" in
  inspect)
    info=$(gst-inspect-1.0 tarvikconvert)
    for text in "Long-name                IIDC camera frame converter" \
                "Klass                    Filter/Converter/Video" "Filename                 $plugin_dir/libgsttarvik.so" \
                "SINK template: 'sink'" "SRC template: 'src'" "video/x-bayer" \
                "UYVY" "IYU1" "IYU2" "GRAY8" "GRAY16_BE" "GRAY16_LE" "(string)BGR" \
                "bayer               : The colour mosaic" "kernel              : Interpolation" \
                "red-gain            : Gain of red" "green-gain          : Gain of green" \
                "blue-gain           : Gain of blue" "data-bits           : Significant bits" \
                "one-push            : Set TRUE to balance white" \
                "n-threads           : Threads a frame is converted on" "(2): 5x5              - 5x5 (gradient-corrected)" \
                "changeable in NULL, READY, PAUSED or PLAYING state"; do
      has "$info" "$text"
    done
    info=$(gst-inspect-1.0 simcamsrc)
    for text in "Klass                    Source/Video" "profile             : The simulated camera" \
                "video/x-bayer"; do
      has "$info" "$text"
    done
    for element in tarvikrecsrc tarvikrecsink; do
      has "$(gst-inspect-1.0 $element)" "location            : The recording"
    done
    has "$(gst-inspect-1.0 tarvik)" "tarvik-recording: json"
    ;;
  pipelines)
    # The README's pipeline, its frame written by pngenc; the debug category speaks.
    log=$(GST_DEBUG=tarvikconvert:5 timeout 20 gst-launch-1.0 -q simcamsrc num-buffers=1 \
            ! video/x-raw,format=GRAY8,width=640,height=480 ! tarvikconvert bayer=rggb kernel=5x5 \
            ! videoconvert ! pngenc ! filesink location="$out/simcam-bayer.png" 2>&1)
    has "$log" "tarvikconvert"
    [ "$(png_size "$out/simcam-bayer.png")" = 640x480 ] || fail "simcam-bayer.png is not 640x480"
    timeout 20 gst-launch-1.0 -q videotestsrc num-buffers=3 ! video/x-raw,width=320,height=240 ! rgb2bayer \
      ! tarvikconvert kernel=5x5 ! videoconvert ! pngenc ! multifilesink location="$out/rgb2bayer-%d.png"
    [ "$(png_size "$out/rgb2bayer-2.png")" = 320x240 ] || fail "rgb2bayer-2.png is not 320x240"
    # A recording made and played by the elements, and opened by gst-play-1.0 as a file.
    rm -f "$out/rec.json" "$out/rec.raw"
    "$run_pipeline" simcamsrc num-buffers=6 ! video/x-bayer,width=320,height=240,framerate=60/1 \
      ! tarvikrecsink location="$out/rec.json" || fail "the recording was not made"
    timeout 20 gst-launch-1.0 -q tarvikrecsrc location="$out/rec.json" ! tarvikconvert \
      ! videoconvert ! pngenc snapshot=true ! filesink location="$out/rec.png"
    [ "$(png_size "$out/rec.png")" = 320x240 ] || fail "rec.png is not 320x240"
    log=$(timeout 20 gst-play-1.0 --videosink=fakesink --audiosink=fakesink "$out/rec.json" 2>&1) \
      || fail "gst-play-1.0 did not play the recording: $log"
    has "$log" "Reached end of play list"
    if grep -qi "error" <<<"$log"; then fail "gst-play-1.0: $log"; fi
    # A refused size fails the pipeline with the element's own words, once.
    if log=$("$run_pipeline" videotestsrc num-buffers=1 ! video/x-raw,width=321,height=240 \
               ! rgb2bayer ! tarvikconvert ! fakesink 2>&1); then
      fail "an odd Bayer width was taken"
    fi
    has "$log" "tarvikconvert0: tarvikconvert refuses the caps: the Bayer demosaic takes even widths of at least 10 and heights of at least 4, not 321x240"
    [ "$(grep -c '^ERROR: tarvikconvert0:' <<<"$log")" = 1 ] || fail "not one error from tarvikconvert: $log"
    ;;
  install)
    # Below the install prefix: --prefix /usr (under DESTDIR here) is GStreamer's system plugin
    # folder, where GStreamer alone finds it; another prefix keeps it inside, and the tool too.
    system_dir=$(pkg-config --variable=pluginsdir gstreamer-1.0)
    rm -rf "$out/install" "$out/prefix"
    DESTDIR="$out/install" cmake --install "$build_dir" --prefix "$(pkg-config --variable=prefix gstreamer-1.0)" \
      --component gstreamer >/dev/null
    installed="$out/install$system_dir/libgsttarvik.so"
    [ -f "$installed" ] || fail "$installed was not installed"
    info=$(GST_PLUGIN_PATH= GST_PLUGIN_SYSTEM_PATH="$out/install$system_dir" gst-inspect-1.0 tarvikconvert)
    has "$info" "Filename                 $installed"
    for component in gstreamer tool; do
      cmake --install "$build_dir" --prefix "$out/prefix" --component "$component" >/dev/null
    done
    subdir=${system_dir#"$(pkg-config --variable=prefix gstreamer-1.0)"/}
    [ -f "$out/prefix/$subdir/libgsttarvik.so" ] || fail "--prefix was not honoured: $(find "$out/prefix")"
    info=$(GST_PLUGIN_PATH="$out/prefix/$subdir" gst-inspect-1.0 tarvikconvert)
    has "$info" "Filename                 $out/prefix/$subdir/libgsttarvik.so"
    has "$("$out/prefix/bin/tarvik-convert" --help 2>&1)" "tarvik-convert"
    ;;
  *) fail "unknown check $what" ;;
esac
echo "ok: $what"
