#!/usr/bin/env python3
# bench/effects/ratios.py: the effects benchmark's medians as a table of ratios to OpenCV and to memcpy.
#
# bench_effects --benchmark_repetitions=9 --benchmark_report_aggregates_only=true \
#   --benchmark_format=json > effects.json && bench/effects/ratios.py effects.json
import json
import sys

# Each of our benchmarks and the OpenCV benchmark it is measured against (None: no equivalent).
PAIRS = [
    ("Combine_Ours/wide:1", "Combine_OpenCV_addWeighted"),
    ("Combine_Ours/wide:0", "Combine_OpenCV_addWeighted"),
    ("Combine_OursTableLoop", "Combine_OpenCV_addWeighted"),
    ("MapBytes_Ours/wide:1", "MapBytes_OpenCV_LUT"),
    ("MapBytes_Ours/wide:0", "MapBytes_OpenCV_LUT"),
    ("MapChannels_Ours/wide:1", "MapChannels_OpenCV_LUT"),
    ("MapChannels_Ours/wide:0", "MapChannels_OpenCV_LUT"),
    ("AddSaturated_Ours", "AddSaturated_OpenCV_add"),
    ("AddGreyLight_Ours/wide:1", "AddGreyLight_OpenCV_cvtColor_add"),
    ("AddGreyLight_Ours/wide:0", "AddGreyLight_OpenCV_cvtColor_add"),
    ("AddMappedGreyLight_Ours/wide:1", "AddMappedGreyLight_OpenCV_LUT_cvtColor_add"),
    ("AddMappedGreyLight_Ours/wide:0", "AddMappedGreyLight_OpenCV_LUT_cvtColor_add"),
    ("AddIndexedLight_Ours/wide:1", None),
    ("AddIndexedLight_Ours/wide:0", None),
    ("GridWarp_Ours/wide:1", "GridWarp_OpenCV_maps_remap"),
    ("GridWarp_Ours/wide:0", "GridWarp_OpenCV_maps_remap"),
    ("GridWarp_OursGridOnly", None),
    ("GridWarp_OursFillOnly/wide:1", None),
    ("GridWarp_OursFillOnly/wide:0", None),
]


def main(path):
    runs = json.load(open(path))["benchmarks"]
    median = {r["run_name"]: r["real_time"] for r in runs if r.get("aggregate_name", "median") == "median"}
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
