#!/usr/bin/env python3
"""What bounds each kernel's step, by llvm-mca: every kernel's round loop, cut from its source
compiled as the release build compiles it, run through LLVM's machine-code analyser for a model
of the processor, and the figures the performance page quotes.

    python3 bench/kernel_bounds.py [--mcpu znver4] [--iterations 200]

Debian 12's llvm-16, whose `llvm-mca-16 -mcpu=znver4` is the nearest model of a Zen 5 it has, is
installed with apt-get when missing. A kernel's round loop is the shortest span of its rounds'
function that a branch jumps back over and that holds every step: one round of every group (or
stream), at one of the fixed strides for the vector kernels. The model is of Zen 4, which runs
a 512-bit operation in two halves; Zen 5 runs it whole, so the AVX-512 figures bound it from
above."""
import argparse
import os
import re
import shutil
import subprocess
import sys
import tempfile

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")
FLAGS = ["-O3", "-DNDEBUG", "-std=c++20", "-DQUEENS_X86_KERNELS",
         "-I" + os.path.join(ROOT, "src", "engine"),
         "-I" + os.path.join(ROOT, "src", "engine", "internal")]
# (kernel, source, a part of the mangled name of the function that holds its rounds, steps a
# round, and an instruction each step has a fixed number of times, with that number)
KERNELS = [("AVX-512 lanes with VPOPCNTDQ", "avx512_lanes.cpp",
            "run_avx512_roundsERNS_11Avx512LanesILb1E", 5, r"vpermq", 4),
           ("AVX-512 lanes counting by table", "avx512_lanes.cpp",
            "run_avx512_roundsERNS_11Avx512LanesILb0E", 5, r"vpermq", 4),
           ("AVX2 lanes", "avx2_lanes.cpp", "run_avx2_rounds", 8, r"vpermd", 8),
           ("scalar lanes counting children (POPCNT, LZCNT, BMI2)", "scalar_lanes.cpp",
            "walk_counting_with_bmi", 3, r"lzcntq", 1),
           ("scalar lanes stepping into every child", "scalar_lanes.cpp",
            "count_in_scalar_lanes_stepping_into_every_child", 4, r"shrq\s+\$63", 1)]


def llvm_mca():
    if shutil.which("llvm-mca-16") is None:
        subprocess.run(["apt-get", "install", "-y", "llvm-16"], check=True,
                       stdout=subprocess.DEVNULL)
    return "llvm-mca-16"


def function_lines(assembly, name):
    """The lines of the first function whose label holds name."""
    lines = assembly.splitlines()
    for i, line in enumerate(lines):
        if line.endswith(":") and name in line and not line.startswith("."):
            end = next(j for j in range(i, len(lines)) if ".cfi_endproc" in lines[j])
            return lines[i:end]
    sys.exit(f"kernel_bounds: no function {name}")


def round_loop(lines, marker, count):
    """The instructions of the shortest span from a label to a branch back to it that holds
    count of the marker instruction: one round of the kernel."""
    labels, best = {}, None
    for i, line in enumerate(lines):
        label = re.match(r"^(\.L\w+):", line)
        if label:
            labels[label.group(1)] = i
        branch = re.match(r"^\s+j\w+\s+(\.L\w+)\s*$", line)
        if not branch or labels.get(branch.group(1)) is None:
            continue
        start = labels[branch.group(1)]
        if sum(1 for body in lines[start:i] if re.match(rf"^\s+{marker}\b", body)) < count:
            continue
        if best is None or i - start < best[1] - best[0]:
            best = (start, i)
    if best is None:
        sys.exit("kernel_bounds: no round loop found")
    return [line for line in lines[best[0]:best[1] + 1]
            if re.match(r"^\s+[a-z]", line) and not re.match(r"^\s+\.", line)]


def summary(report):
    keep = {}
    for key in ["Instructions", "Total Cycles", "Iterations", "Block RThroughput"]:
        found = re.search(rf"^{key}:\s+([\d.]+)", report, re.MULTILINE)
        keep[key] = float(found.group(1)) if found else None
    names = re.findall(r"^\[(\d+(?:\.\d+)?)\]\s+-\s+(\S+)", report, re.MULTILINE)
    pressure = re.search(r"Resource pressure per iteration:\n(.*)\n(.*)\n", report)
    busiest = []
    if pressure:
        values = pressure.group(2).split()
        labels = [name for _, name in names]
        pairs = [(float(v), labels[i]) for i, v in enumerate(values)
                 if v != "-" and i < len(labels)]
        busiest = sorted(pairs, reverse=True)[:4]
    return keep, busiest


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--mcpu", default="znver4")
    parser.add_argument("--iterations", type=int, default=200)
    args = parser.parse_args()
    mca = llvm_mca()
    print(f"{mca} -mcpu={args.mcpu}, g++ {' '.join(FLAGS[:3])}\n")
    print("| kernel | steps a round | instructions a round | cycles a round | cycles a step | "
          "busiest resources, cycles a round |")
    print("|---|---|---|---|---|---|")
    with tempfile.TemporaryDirectory() as work:
        for kernel, source, function, steps, marker, per_step in KERNELS:
            assembly_file = os.path.join(work, source + ".s")
            if not os.path.exists(assembly_file):
                subprocess.run(["g++", *FLAGS, "-S", "-o", assembly_file,
                                os.path.join(ROOT, "src", "engine", "internal", source)],
                               check=True)
            with open(assembly_file) as f:
                body = round_loop(function_lines(f.read(), function), marker, steps * per_step)
            loop_file = os.path.join(work, "loop.s")
            with open(loop_file, "w") as f:
                f.write("\n".join(body) + "\n")
            report = subprocess.run([mca, f"-mcpu={args.mcpu}", f"-iterations={args.iterations}",
                                     loop_file], check=True, capture_output=True,
                                    text=True).stdout
            keep, busiest = summary(report)
            cycles = keep["Total Cycles"] / keep["Iterations"]
            resources = ", ".join(f"{name} {value:.0f}" for value, name in busiest)
            print(f"| {kernel} | {steps} | {len(body)} | {cycles:.1f} | {cycles / steps:.1f} | "
                  f"{resources} |")


if __name__ == "__main__":
    main()
