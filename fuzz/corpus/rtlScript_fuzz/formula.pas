procedure fcxExpression_0(var Result: Variant);
begin
Result:=Null + 2 * 3
end;

begin
  fcxExpression_0(X);
end.
