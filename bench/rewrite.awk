# The benchmark's awk peer: the rewrite vexa makes of one drawing, written as
# a plain line filter, to show what a general text tool does in its place.
#
#   mawk -v skip=4 -f bench/rewrite.awk in.dxf > out.dxf
#
# A field is a whole line ended by CR LF, without the spaces and tabs at its
# start and the spaces at its end. That is vexa's field on drawings whose
# lines hold no comma, no quote, no lone LF and no 1Ah byte (vexa splits or
# ends there); on those drawings the output is byte for byte vexa's.
# Exits with 1, after what it has written, where vexa stops on "Input past
# end of file" (the input ends before ENDSEC or within dropped fields).

BEGIN {
  RS = "\r\n"
  ORS = "\r\n"
  print "0"; print "SECTION"; print "2"; print "ENTITIES"; print "0"
  seeking = 1
  drop = 0
}

# The fields after a header are dropped unseen, whatever they hold.
drop > 0 { drop--; next }

{
  field = $0
  if (field ~ /^[ \t]/) sub(/^[ \t]+/, "", field)
  if (field ~ / $/) sub(/ +$/, "", field)
}

# Everything before the first LINE or 3DFACE is passed over.
seeking {
  last = field
  if (field != "LINE" && field != "3DFACE") next
  seeking = 0
}

field == "ENDSEC" { finished = 1; exit }

field == "3DFACE" || field == "LINE" {
  faces++
  print "3DFACE"
  drop = field == "LINE" ? skip - 2 : skip
  next
}

{ print field }

END {
  # An input with no header whose last field is ENDSEC gets the head and
  # the trailer only, as in vexa; any other input that ends first fails
  # (vexa writes the last field read before it fails; that is left out).
  if (!finished && !(seeking && last == "ENDSEC")) exit 1
  print "3DFACE"
  for (i = 0; i < 25; i++) print " 0 "
  print "ENDSEC"; print "0"; print "EOF"
}
