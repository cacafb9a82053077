{ comment } (* other *) // line
const K = $FF;
var A: Variant;
begin
  A := [1, 2, 'three'];
  A[0] := K shl 2 xor 3;
  if not VarIsNull(A[1]) and (A[2] <> '') then A := Trim('  ' + A[2])
end.
