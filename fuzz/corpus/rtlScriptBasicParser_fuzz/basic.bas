function F(n)
  if n <= 1 then F = 1 else F = n * F(n - 1)
end function
dim R, i
for i = 1 to 5 step 1
  R = R & F(i) \ 2 ^ 1
next
select case R
case "1"
  R = 0
case else
  do while R < 5 : R = R + 1 : loop
end select
