for v in config['views']: v['icon'] = 'mdi:home'
