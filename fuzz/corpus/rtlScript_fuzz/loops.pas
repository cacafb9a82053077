var I, R: Integer; S: String;
function F(N: Integer): Integer; begin if N < 2 then Result := N else Result := F(N - 1) + F(N - 2) end;
begin
  for I := 1 to 10 do R := R + I;
  while R > 0 do begin R := R div 2; if R = 3 then Break end;
  repeat Inc(I) until I > 20;
  case I of 1..5: S := 'a'; 21: S := 'b' else S := 'c' end;
  try R := 1 div 0 except R := F(10) end;
  S := Copy(S + IntToStr(R), 1, 3) + Format('%d', [R]) + 'x'#13'y';
end.
