# The terminal picture in character cells, as tmux shows it: the caption that brisel writes in
# graphics mode is plain text on the terminal (once, not also as blocks of the picture), and the
# red waveform's cells are red, in each colour depth the terminal may have.
source "$(dirname "$0")/lib/common.sh"
need tmux perl
BRISEL="$BUILD_DIR/brisel"

sock="$work/tmux.sock"
tm() { tmux -S "$sock" -f /dev/null "$@"; }
cleanup_hooks+=("tm kill-server 2>/dev/null")

# Whether a capture with escapes (capture-pane -e) shows a cell in red: a character other than
# a blank drawn in red, or any cell on a red background. The colours are followed through the
# SGR sequences as a terminal would, reverse video included.
has_red_cell() {  # capture-file
    perl -CSD -e '
        my %red16 = map { $_ => 1 } (1, 9);
        my %red256 = map { $_ => 1 } (1, 9, 52, 88, 124, 160, 196);
        sub is_red {
            my ($c) = @_;
            return 0 unless defined $c;
            return $red256{$1} ? 1 : 0 if $c =~ /^i(\d+)$/;
            return ($1 >= 128 && $2 < 64 && $3 < 64) ? 1 : 0 if $c =~ /^(\d+),(\d+),(\d+)$/;
            return 0;
        }
        local $/;
        my $text = <STDIN>;
        my ($fg, $bg, $rev) = (undef, undef, 0);
        while ($text =~ /\G(?:\e\[([0-9;]*)m|\e[^m]*?[A-Za-z]|(.))/gs) {
            if (defined $1) {
                my @p = split /;/, $1, -1;
                @p = (0) unless @p;
                while (@p) {
                    my $n = shift @p;
                    $n = 0 if $n eq "";
                    if ($n == 0) { ($fg, $bg, $rev) = (undef, undef, 0) }
                    elsif ($n == 7) { $rev = 1 }
                    elsif ($n == 27) { $rev = 0 }
                    elsif ($n == 38 || $n == 48) {
                        my $kind = shift @p // 0;
                        my $c = $kind == 5 ? "i" . (shift @p // 0)
                              : $kind == 2 ? join(",", splice(@p, 0, 3)) : undef;
                        if ($n == 38) { $fg = $c } else { $bg = $c }
                    }
                    elsif ($n >= 30 && $n <= 37) { $fg = "i" . ($n - 30) }
                    elsif ($n >= 90 && $n <= 97) { $fg = "i" . ($n - 82) }
                    elsif ($n == 39) { $fg = undef }
                    elsif ($n >= 40 && $n <= 47) { $bg = "i" . ($n - 40) }
                    elsif ($n >= 100 && $n <= 107) { $bg = "i" . ($n - 92) }
                    elsif ($n == 49) { $bg = undef }
                }
            } elsif (defined $2 && $2 ne "\n") {
                my ($shown_fg, $shown_bg) = $rev ? ($bg, $fg) : ($fg, $bg);
                exit 0 if ($2 ne " " && is_red($shown_fg)) || is_red($shown_bg);
            }
        }
        exit 1;
    ' <"$1"
}

caption="sampling rate is  8000"
# TERM, COLORTERM (- for none), the colours the picture is drawn in.
cases=(
    "xterm-256color truecolor 24-bit"
    "xterm-256color - 256"
    "linux - 16"
)
n=0
for row in "${cases[@]}"; do
    read -r term colorterm what <<<"$row"
    n=$((n + 1))
    s=p$n
    env="TERM=$term"
    [ "$colorterm" = - ] && env="$env COLORTERM=" || env="$env COLORTERM=$colorterm"
    tm new-session -d -s "$s" -x 100 -y 30 \
        "cd '$work' && env $env '$BRISEL' --display terminal --speaker spk-$n; sleep 30"
    for _ in $(seq 1 100); do
        tm capture-pane -p -t "$s" | grep -qF "Please enter your choice" && break
        sleep 0.05
    done
    tm send-keys -t "$s" 5
    sleep 0.2
    tm send-keys -t "$s" "$FIXTURES/voc/valid.voc" Enter
    sleep 0.2
    tm send-keys -t "$s" 3
    shown=false
    for _ in $(seq 1 100); do
        tm capture-pane -e -p -t "$s" >"$work/cap-$n"
        if grep -qF -- "$caption" "$work/cap-$n"; then
            shown=true
            break
        fi
        sleep 0.05
    done
    sleep 0.2
    tm capture-pane -e -p -t "$s" >"$work/cap-$n"
    tm capture-pane -p -t "$s" >"$work/plain-$n"
    if ! $shown; then
        cat "$work/plain-$n" >&2
        fail "$what colours: the caption is not plain text on the picture"
    fi
    # In the picture's place: the caption's rows are the terminal's top rows.
    [ "$(sed -n 2p "$work/plain-$n")" = "$caption" ] ||
        fail "$what colours: the caption is not on the terminal's second row"
    count=$(grep -cF -- "$caption" "$work/plain-$n" || true)
    [ "$count" -eq 1 ] || fail "$what colours: the caption is shown $count times"
    grep -qF "total sampling no. is 5" "$work/cap-$n" ||
        fail "$what colours: the caption's last line is not plain text"
    has_red_cell "$work/cap-$n" || {
        cat -v "$work/cap-$n" | head -40 >&2
        fail "$what colours: no cell of the waveform is red"
    }
    echo "ok: $what colours"
    tm send-keys -t "$s" x
done

# The time axis under the waveform, on the terminal's last row: the seconds of the sound shown
# (a second at 8000 Hz across 100 columns: a label every 0.1 s, ten columns apart), each label
# in the column of its time.
need sox
sox -n -r 8000 -b 8 -c 1 "$work/second.wav" synth 1 sine 300 vol 0.5
s=axis
tm new-session -d -s "$s" -x 100 -y 40 \
    "cd '$work' && TERM=xterm-256color '$TAMRIN' --display terminal; sleep 30"
for _ in $(seq 1 100); do
    tm capture-pane -p -t "$s" | grep -qF "Please enter your choice" && break
    sleep 0.05
done
tm send-keys -t "$s" 5
sleep 0.2
tm send-keys -t "$s" second.wav Enter
sleep 0.2
tm send-keys -t "$s" 3
want=$(for t in 0 1 2 3 4 5 6 7 8; do printf '0.%s       ' "$t"; done; printf '0.9 s')
for _ in $(seq 1 100); do
    tm capture-pane -p -t "$s" >"$work/axis"
    [ "$(sed -n 40p "$work/axis")" = "$want" ] && break
    sleep 0.05
done
[ "$(sed -n 40p "$work/axis")" = "$want" ] || {
    cat "$work/axis" >&2
    fail "the last row is not the time axis: '$(sed -n 40p "$work/axis")'"
}
grep -qF "plot voice feature now..." "$work/axis" || fail "the caption is gone with the axis"
tm send-keys -t "$s" x
echo "ok: the time axis"
echo "terminal picture: all cases passed"
