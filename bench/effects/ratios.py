#!/usr/bin/env python3
# bench/effects/ratios.py: the effects benchmark's medians as a table of ratios to OpenCV and to memcpy.
#
# bench_effects --benchmark_repetitions=9 --benchmark_report_aggregates_only=true \
#   --benchmark_format=json > effects.json && bench/effects/ratios.py effects.json
import json
import sys

# Each of our benchmarks and the OpenCV benchmark it is measured against (None: no equivalent).
# wide:N is the kernel set: 0 the portable loops, 1 AVX-512, 2 AVX2 (a set the processor lacks
# reports an error instead of a time and is left out).
KERNELS = [
    ("Combine", "Combine_OpenCV_addWeighted"),
    ("MapBytes", "MapBytes_OpenCV_LUT"),
    ("MapChannels", "MapChannels_OpenCV_LUT"),
    ("AddSaturated", "AddSaturated_OpenCV_add"),
    ("AddSaturatedOver", "AddSaturatedOver_OpenCV_add"),
    ("AddGreyLight", "AddGreyLight_OpenCV_cvtColor_add"),
    ("AddMappedGreyLight", "AddMappedGreyLight_OpenCV_LUT_cvtColor_add"),
    ("AddIndexedLight", None),
    ("GridWarp", "GridWarp_OpenCV_maps_remap"),
]
EXTRA = [(f"{k}_OursLookedUp/wide:{n}", c) for k, c in KERNELS if k in ("MapBytes", "AddMappedGreyLight")
         for n in (1, 2, 0)] + [
    ("Combine_OursTableLoop", "Combine_OpenCV_addWeighted"),
    ("GridWarp_OursGridOnly", None)]
PAIRS = [(f"{k}_Ours/wide:{n}", c) for k, c in KERNELS for n in (1, 2, 0)] + EXTRA + [
    (f"GridWarp_OursFillOnly/wide:{n}", None) for n in (1, 2, 0)]


def main(path):
    runs = json.load(open(path))["benchmarks"]
    median = {r["run_name"]: r["real_time"] for r in runs
              if r.get("aggregate_name", "median") == "median" and not r.get("error_occurred")}
    floor = median["Floor_memcpy"]
    print(f"memcpy of 256000 bytes: {floor / 1000:.1f} µs")
    print("| operation | ours µs | OpenCV µs | OpenCV / ours | ours / memcpy |")
    print("|---|---:|---:|---:|---:|")
    for ours, theirs in PAIRS:
        if ours not in median:
            continue
        t = median[ours]
        c = median.get(theirs) if theirs else None
        opencv = f"{c / 1000:.1f}" if c else "-"
        ratio = f"{c / t:.2f}" if c else "-"
        print(f"| {ours} | {t / 1000:.1f} | {opencv} | {ratio} | {t / floor:.2f} |")


if __name__ == "__main__":
    main(sys.argv[1])
