d = {'a': 1, 'b': 2, 'c': 3}
v = d.pop('a')
d.update({'x': 1})
g = d.get('z', 5)
d.setdefault('k')
ks = d.keys()
vs = d.values()
it = d.items()
