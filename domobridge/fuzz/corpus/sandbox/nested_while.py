i = 0
while i < 100000:
    j = 0
    while j < 100000:
        j += 1
    i += 1
