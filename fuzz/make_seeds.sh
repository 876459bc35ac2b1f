#!/usr/bin/env bash
# Writes the hand-made seed inputs of the fuzz corpora (fuzz/corpus/<target>/
# seed-*). Inputs that fuzzing found are kept beside them as regress-* files
# and are not touched here. Run from anywhere; needs only bash and printf.
# shellcheck disable=SC2016  # $ in the seeds is a dictionary symbol
set -euo pipefail
corpus="$(cd "$(dirname "$0")" && pwd)/corpus"

# seed TARGET NAME FORMAT [ARGS...]: the bytes printf makes of FORMAT.
seed() {
  local target=$1 name=$2
  shift 2
  mkdir -p "$corpus/$target"
  # shellcheck disable=SC2059
  printf -- "$@" >"$corpus/$target/seed-$name"
}

repeat() { # repeat TEXT N
  local out="" i
  for ((i = 0; i < $2; i++)); do out+=$1; done
  printf '%s' "$out"
}

# ---- Dictionaries ---------------------------------------------------------------
d=fuzz_dictionary
seed $d three_words '3\nRU 0.5\nRD 0.25\nL 0.25\n'
seed $d one_line '3 RU 0.5 RD 0.25 L 0.25'
seed $d empty ''
seed $d count0 '0\n'
seed $d count_negative '-5\nR 1\n'
seed $d count_hex '0x2\nR 1\nU 3\n'
seed $d count_octal '010\nR 1 U 1 L 1 D 1 9 1 7 1 1 1 3 1\n'
seed $d count_plus '+2 R 1 U 1'
seed $d count_bare_hex_prefix '0x\nR 1\n'
seed $d count_range '2147483648\nR 1\n'
seed $d count_min '-2147483648\n'
seed $d count_huge '2147483647\nR 1\nU 1\n'
seed $d count_long '99999999999999999999999\nR 1\n'
seed $d count_missing 'R 1\n'
seed $d more_pairs_than_count '1\nR 1\nU 1\n'
seed $d pair_truncated '3\nRU 0.5\nRD\n'
seed $d prob_missing '1\nR'
seed $d prob_exponent_cut '1\nR 1e'
seed $d prob_sign_only '1\nR -\n'
seed $d prob_hex_float '2\nR 0x1p-3\nU .5e+1\n'
seed $d prob_nan '2\nR nan\nU 1\n'
seed $d prob_inf '2\nR inf\nU -inf\n'
seed $d prob_overflow '1\nR 1e999\n'
seed $d prob_total_overflow '2\nR 1e308\nU 1e308\n'
seed $d prob_denormal '2\nR 4.9e-324\nU 1e-320\n'
seed $d prob_zero '3\nR 0\nU 0\nL -0\n'
seed $d prob_cancel '2\nR 1\nU -1\n'
seed $d prob_cancel_rounding '3\nR 1e16\nU 3\nL -1e16\n'
seed $d duplicate_word '2\nRU 0.5\nRU 0.5\n'
seed $d crlf '2\r\nRU 0.5\r\nL 0.5\r\n'
seed $d white_space '\t\v\f 2 \t\r\n\v R9U7L1D3\f0.5\t*^$ 0.5'
seed $d nul_in_word '2\nR\0U 1\nL 1\n'
seed $d nul_word '1\n\0 1\n'
seed $d high_byte '2\nR\303\251 1\n\377 1\n'
seed $d foreign_byte '1\nRx 1\n'
seed $d star_caret_dollar '3\nR*U 1\n^R^ 2\nR$U 1\n'
seed $d binary '\001\377\000\200\n\033 7\2179'
seed $d count_hex_letters "0XaB\n$(repeat 'R9 1 ' 20)"
many=40
i=0
for a in R 9 U 7 L 1 D 3; do for b in R U L D '*'; do
  many+=" $a$b 0.$((i * 37 % 10))1"
  i=$((i + 1))
done; done
seed $d many_pairs "$many\n"
seed $d word_999 "1\n$(repeat R 999) 1\n"
seed $d word_1000 "1\n$(repeat U 1000) 1\n"

# ---- Observation files ----------------------------------------------------------
o=fuzz_observations
seed $o three '3\n0 1.57 3.14\n'
seed $o one_per_line '3\n0\n1.57\n3.14\n'
seed $o empty ''
seed $o count0 '0\n1\n'
seed $o count_negative '-3\n1 2 3\n'
seed $o count_hex '0x3 1 2 3'
seed $o count_octal '010 1 2 3 4 5 6 7 8'
seed $o count_range '2147483648\n1\n'
seed $o count_range_hex '0x80000000\n1\n'
seed $o count_huge '2147483647\n1 2 3\n'
seed $o count_missing 'abc 1 2'
seed $o count_hex_letters '0Xa 1 2 3 4 5 6 7 8 9 10'
seed $o count_negative_hex '-0x10 1'
seed $o count_sign_only '- 3'
seed $o white_space '\t\v\f\r 2\t\v\f\r1\n\r2'
seed $o nan '2\n1 nan\n'
seed $o inf '2\n1 -inf\n'
seed $o overflow '1\n1e999\n'
seed $o huge '3\n1e300 -1e300 1.7976931348623157e308\n'
seed $o tiny '3\n4.9e-324 1e-400 -0\n'
seed $o hex_float '2\n0x1p3 -0X1.8P-1\n'
seed $o truncated '3\n1 2'
seed $o exponent_cut '2\n1 2e'
seed $o sign_only '1\n-'
seed $o dot_only '1\n.'
seed $o crlf '2\r\n0\r\n1.57\r\n'
seed $o nul_byte '2\n1\0 2\n'
seed $o binary '\377\376\0\001\n\2003'
many="1100"
for ((i = 0; i < 1100; i++)); do many+=" $((i % 7)).5"; done
seed $o past_first_block "$many\n"

# ---- Pipeline: 2-byte dictionary length, dictionary, operations -----------------
# Chosen angles (op % 4 == 2): R 'R', 9 'Z', U 'b', L 'r', D '\202', NaN '\002',
# +inf '\012', -inf '\016', 1e300 '\022', denormal '\046', -0 '\062'.
# '\003' checks the best labeling so far; '\007' + 7 bytes is a tree query.
p=fuzz_pipeline
pipeline() { # pipeline NAME DICTIONARY OPERATIONS (printf formats)
  local length
  # shellcheck disable=SC2059
  length=$(printf -- "$2" | wc -c)
  seed $p "$1" "\\$(printf '%03o' $((length % 256)))\\$(printf '%03o' $((length / 256)))$2$3"
}
seed $p empty ''
pipeline three_words '3\nRU 0.5\nRD 0.25\nL 0.25\n' 'RRR\003bbb\003'
pipeline empty_dictionary '' 'RbR\003'
pipeline no_operations '2\nR 1\nU 1\n' ''
pipeline star '2\nR*U 1\n** 2\n' 'R\002\012\016\022\046\062\003bbb'
pipeline raw_doubles '1\nRU 1\n' '\000\000\000\000\000\000\000\370\177\001\000\000\000\000\000\000\360\377\000\000\000\000\000\000\360\077'
pipeline queries '3\nRU 0.5\nRD 0.25\nL 0.25\n' '\007\007\000\000\000\010\000\000\007\377\377\377\177\002\000\003\007\000\000\000\200\377\377\001R'
pipeline deep_word "1\n$(repeat R 999) 1\n" "$(repeat R 30)\003"
pipeline wide "64\n$(for a in R 9 U 7 L 1 D 3; do for b in R 9 U 7 L 1 D 3; do printf '%s%s 1 ' $a $b; done; done)" 'RZbr\202\003RZ'
pipeline odd_bytes '4\nR\0U 1\n\303\251 1\n^^ 1\nR$U 1\n' 'R\003b\003r'
pipeline long_stroke '2\nRU 1\nLD 1\n' "$(repeat R 120)$(repeat b 100)"
pipeline nan_weights '2\nR 1e308\nU 1e308\n' 'Rb\003R'
pipeline negative_weights '2\nR 1\nU -3\n' 'Rb\003R'
pipeline wide_segment '3\nR 1e200\nU -1e200\nL 1e-100\n' 'Rb\003r'

# ---- Gesture sets: '0' a set file, '1' entries, '2' learning examples -----------
# Entries: a gesture byte, a name and a word (a length byte, then the bytes),
# an 8-byte weight (1.0 is '\0\0\0\0\0\0\360?'), then 4 bytes of angles.
# Examples: the angles and run unit bytes, then per example a label and a
# point count byte with two signed bytes per point.
g=fuzz_gesture_set
one='\0\0\0\0\0\0\360?'
seed $g set '0@angles 16\nclose_tab DR\n  reload\tLU9 0.25 # comment\nclose_tab DR 2\n'
seed $g empty '0'
seed $g hash_inside_a_name '0c#sharp R\nc#sharp R 3\n'
seed $g nul_in_a_word '0a R\0U 1\n'
seed $g crlf '0a R 1\r\nb U 2\r\n'
seed $g weights_overflow '0a R 1e308\na R 1e308\n'
seed $g tiny_weights '0a R 4.9e-324\nb U -0\nc L 0\n'
seed $g word_999 "0a $(repeat R 999)\n"
seed $g word_1000 "0a $(repeat R 1000)\n"
seed $g malformed '0a\n@angles 0\n'
seed $g costs '0@none 2\n@cost 0.25\n@cost a 2\nb R\na U\n@cost lonely 0.5\n'
seed $g entries_fine "1\001\001a\002RU$one\001\001b\001D$one\020\0\0\0"
seed $g entries_comment_name "1\001\002#x\001R$one\0\0\0\0"
seed $g entries_blank_name "1\001\003a b\001R$one\0\0\0\0"
seed $g entries_no_word "1\000\001a\001R$one\001\001b\001U$one\0\0\0\0"
seed $g entries_order "1\001\001a\001R$one\002\001b\001U$one\0\0\0\0"
seed $g entries_nan_weight "1\001\001a\001R\0\0\0\0\0\0\370\177\0\0\0\0"
seed $g entries_bad_angles "1\001\001a\001R$one\377\377\377\377"
seed $g entries_own_cost "1\007\001a\001R$one\001\001b\001U$one\0\0\0\0"
seed $g learn_line '2\040\001\001a\004\0\0\012\0\024\0\036\0\001b\003\0\0\0\012\0\024'
seed $g learn_comment_label '2\010\002\002#x\002\0\0\012\012'
seed $g learn_blank_label '2\010\001\003a b\002\0\0\012\0'
seed $g learn_collapsed '2\100\000\001c\006\0\0\012\0\012\012\0\012\366\012\366\0'

# ---- Stroke files ------------------------------------------------------------------
s=fuzz_stroke_file
seed $s five_fields '1\tfast\tv\t1\t0,0,0 10,20,5 20,0,10\n'
seed $s forms '# comment\n\n0,0 10,0 20,0\nline\t0,0 10,0\n1\tslow\t\t2\t0,0 0,10\n'
seed $s crlf 'a\t0,0 1,1\r\nb\t2,2 3,3\r\n'
seed $s nul_after_comma 'a\t0,\0 1,1\n'
seed $s nul_in_a_label 'a\0b\t0,0 1,1\n'
seed $s odd_numbers 'a\t1e400,-0 nan,inf 0x10,1e-320\n'
seed $s bad_point 'a\t0,0 1,x\n'
seed $s bad_fields 'a\tb\tc\t0,0\n'
seed $s empty ''
seed $s no_line_break 'a\t0,0 5,5'

# ---- Live reading ------------------------------------------------------------------
l=fuzz_live
live_set='@angles 8\nl_turn RRRUUU\nv 333999\n'
right=$(repeat '\001' 20)
up=$(repeat '\025' 20)
down_right=$(repeat '\035' 12)
up_right=$(repeat '\011' 12)
seed $l l_turn_then_v "\041\000$live_set$right$up\003$down_right$up_right\003"
seed $l odd_places "\041\000$live_set\001\002\006\012\016\022\026\032\036\042\046$right\003"
seed $l raw_doubles "\041\000$live_set\000\0\0\0\0\0\0\360\077\0\0\0\0\0\0\0\100\000\0\0\0\0\0\0\044\100\0\0\0\0\0\0\0\0\003"
seed $l pen_up_only "\041\000$live_set\003\003"
seed $l no_set "\000\000$right\003"
