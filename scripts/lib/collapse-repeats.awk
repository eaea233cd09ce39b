# Print a console with each run of a repeated line (or pair of lines) shown
# once and counted. With -v stop=TEXT, only the lines before the first line
# that starts with TEXT. Used by run-qemu.sh and run-ovmf.sh.
stop != "" && index($0, stop) == 1 { done = 1 }
!done { line[++n] = $0 }
END {
  i = 1
  while (i <= n) {
    shown = 0
    for (k = 1; k <= 2 && !shown; k++) {
      r = 1
      while (i + r * k + k - 1 <= n) {
        same = 1
        for (j = 0; j < k; j++) if (line[i + r * k + j] != line[i + j]) same = 0
        if (!same) break
        r++
      }
      if (r >= 3) {
        for (j = 0; j < k; j++) print line[i + j]
        printf "    [%s repeated %d times in all]\n", (k == 1 ? "the line above" : "the " k " lines above"), r
        i += r * k
        shown = 1
      }
    }
    if (!shown) { print line[i]; i++ }
  }
}
