# Prints instructions per frame and per pixel for the stages that a benchmark's
# stages file lists, from callgrind_annotate --inclusive=yes on standard input.
# Functions are matched by name up to their argument list.
{
  count = $1
  gsub(",", "", count)
  if (count !~ /^[0-9]+$/) next
  for (i = 2; i <= NF; i++) {
    if ($i !~ /:/ || $i ~ /^\(/) continue
    name = $i
    sub(/^.*:/, "", name)
    sub(/\(.*$/, "", name)
    if (count + 0 > total[name] + 0) total[name] = count
    break
  }
}
END {
  printf "%-22s %14s %10s\n", "stage", "per frame", "per pixel"
  while ((getline line < list) > 0) {
    if (line ~ /^#/ || line ~ /^ *$/) continue
    n = split(line, f, " ")
    sum = 0
    for (i = 4; i <= n; i++) {
      sign = substr(f[i], 1, 1)
      fn = substr(f[i], 2)
      sum += (sign == "-" ? -1 : 1) * total[fn]
    }
    printf "%-22s %14.0f %10.1f\n", f[1], sum / f[2], sum / f[2] / f[3]
  }
}
