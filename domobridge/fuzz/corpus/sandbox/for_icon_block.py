for v in config['views']:
    v['icon'] = 'mdi:home'
    v['title'] = 'X'
v['title'] = 'Y'
